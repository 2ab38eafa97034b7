// The failed-files dialog (LAYOUTGLOBAL:XML_DLG_ERROR_RESULT): every file a step failed on,
// grouped under its reason (reasons in ascending order, files numbered from 1 within each),
// for the import of files (kind 0) and the batch summaries of the module pages (kind 1, or
// any other kind, whose OK button offers the output folder).
//
// End codes: 1 the OK button (or Enter), 2 the caption's close button; other ends as the dialog
// base has them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/soui/controls/sadapter.h"
#include "ui/dlg_base.h"

namespace SOUI {

// Failure reason -> the files that failed for it.
using FailureMap = std::map<std::wstring, std::vector<std::wstring>>;

// Opens the program's web page for a source tag through the online services (the customer and
// feedback buttons). Nothing happens until the online services install it.
using OpenServicePageHook = std::function<void(const SStringW& productTitle, const SStringW& sourceTag)>;
void SetOpenServicePageHook(OpenServicePageHook hook);

// The rows of the list: a title row per reason, then its files.
class LVAdapterErrorResultData : public SAdapterBase {
 public:
  struct Row {
    bool title = false;
    SStringW text;
  };

  int getCount() override { return static_cast<int>(rows_.size()); }
  void getView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) override;
  int getItemViewType(int position) override;
  int getViewTypeCount() override { return 2; }
  SIZE getViewDesiredSize(int position, SItemPanel* pItem, const RECT& rcContainer) override;
  void InitByTemplate(pugi::xml_node xmlTemplate) override;

  void SetRows(std::vector<Row> rows) { rows_ = std::move(rows); }
  const std::vector<Row>& GetRows() const { return rows_; }
  void SetExport(bool exportKind) { export_ = exportKind; }
  int GetTitleHeight() const { return titleHeight_; }
  int GetTextHeight() const { return textHeight_; }

  // A file row's text darkens while the pointer is over it.
  bool OnItemStateChanged(EventArgs* evt);

 private:
  std::vector<Row> rows_;
  int titleHeight_ = 34;
  int textHeight_ = 26;
  bool export_ = false;
};

class SDlgErrorResult : public SDlgBase {
 public:
  SDlgErrorResult(int kind, const SStringW& message, const FailureMap& failures, const SStringW& okText,
                  const SStringW& caption);
  ~SDlgErrorResult() override;

  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId = 0) override;
  BOOL HandleEvent(EventArgs* evt) override;

  LVAdapterErrorResultData* GetAdapter() const { return adapter_; }

 protected:
  void OnInitDialog();

 private:
  int kind_;
  SStringW message_, okText_, caption_;
  FailureMap failures_;
  SAutoRefPtr<LVAdapterErrorResultData> adapter_;
};

}  // namespace SOUI
