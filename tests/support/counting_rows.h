// An adapter of count rows for list tests, over any adapter base: it counts the rows it filled
// (views) and keeps every panel it was handed (panels), so a test sees what a scroll fills and
// how panels are recycled. A panel is built from the template once; FillRow writes a row's texts.
#pragma once

#include <set>

#include <pugixml.hpp>

#include "platform/soui/controls/sitem_panel.h"

namespace qxtest {

template <class Base>
class CountingRows : public Base {
 public:
  explicit CountingRows(int rows) : count(rows) {}
  int getCount() override { return count; }
  void getView(int position, SOUI::SItemPanel* item, pugi::xml_node tpl) override {
    ++views;
    panels.insert(item);
    if (item->GetChildrenCount() == 0) item->InitFromXml(tpl);
    FillRow(position, item);
  }
  using Base::notifyDataSetChanged;

  int count;
  int views = 0;
  std::set<SOUI::SItemPanel*> panels;

 protected:
  virtual void FillRow(int position, SOUI::SItemPanel* item) = 0;
};

}  // namespace qxtest
