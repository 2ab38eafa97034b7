/*
 * Implements the event set as a map from id to the event's name and its list of shared
 * subscribers. Subscribing skips handlers that are SameAs one already present, and FireEvent walks
 * a copy of the list.
 */
#include "platform/soui/sevents.h"

namespace SOUI {

// A null name is stored as empty text, which an empty name passed to EventIdFromName then matches.
void SEventSet::AddEvent(int id, LPCWSTR name) { events_[id].name = name ? name : L""; }

void SEventSet::RemoveEvent(int id) { events_.erase(id); }

int SEventSet::EventIdFromName(const SStringW& name) const {
  // A linear, case-insensitive search in id order. Because 0 means not found, an event with id 0
  // cannot be subscribed by name.
  for (const auto& [id, e] : events_)
    if (e.name.CompareNoCase(name) == 0) return id;
  return 0;
}

bool SEventSet::SubscribeEvent(int id, const Subscriber& handler) {
  const auto it = events_.find(id);
  if (it == events_.end()) return false;
  for (const auto& s : it->second.subscribers)
    if (s->SameAs(handler)) return true;
  it->second.subscribers.push_back(std::make_shared<Subscriber>(handler));
  return true;
}

bool SEventSet::SubscribeEvent(const SStringW& name, const Subscriber& handler) {
  const int id = EventIdFromName(name);
  return id != 0 && SubscribeEvent(id, handler);
}

bool SEventSet::UnsubscribeEvent(int id, const Subscriber& handler) {
  const auto it = events_.find(id);
  if (it == events_.end()) return false;
  auto& subs = it->second.subscribers;
  // Only the first matching subscriber is removed.
  for (auto s = subs.begin(); s != subs.end(); ++s)
    if ((*s)->SameAs(handler)) {
      subs.erase(s);
      return true;
    }
  return false;
}

void SEventSet::FireEvent(EventArgs& args) {
  if (mute_) return;
  const auto it = events_.find(args.GetID());
  if (it == events_.end()) return;
  // A copy: handlers may subscribe or unsubscribe while the event is delivered.
  const auto subscribers = it->second.subscribers;
  for (const auto& s : subscribers) {
    if ((*s)(&args)) ++args.handled;
    // bubbleUp is checked after the call, so the subscriber that clears it is still counted in
    // handled.
    if (!args.bubbleUp) break;
  }
}

}  // namespace SOUI
