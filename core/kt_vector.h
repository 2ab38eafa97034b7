// KTVector: values in insertion order (a value's position is its index) with an ordered map
// from key to position, both guarded by one plain mutex.
//
// Operations named without "Locked" that are listed under "taking the lock" hold the mutex
// for their whole run. The others expect the caller to hold Mutex() already.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

template <class KEY, class VALUE>
class KTVector {
 public:
  // ---- Taking the lock ----

  // Every key, in ascending key order.
  std::vector<KEY> GetKeys() {
    std::lock_guard<std::mutex> lk(m_mutex);
    std::vector<KEY> keys;
    keys.reserve(m_index.size());
    for (const auto& [key, pos] : m_index) keys.push_back(key);
    return keys;
  }

  bool Contains(const KEY& key) {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_index.count(key) != 0;
  }

  // The key's position; -1 when the key is absent.
  std::int64_t Find(const KEY& key) {
    std::lock_guard<std::mutex> lk(m_mutex);
    return FindLocked(key);
  }

  std::size_t GetCount() {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_items.size();
  }

  // A copy of the value at the position; a default value when the position is out of range.
  VALUE GetAt(std::uint64_t pos) {
    std::lock_guard<std::mutex> lk(m_mutex);
    return pos < m_items.size() ? m_items[pos] : VALUE();
  }

  // A copy of the key's value; a default value when the key is absent.
  VALUE Get(const KEY& key) {
    std::lock_guard<std::mutex> lk(m_mutex);
    const auto pos = FindLocked(key);
    return pos < 0 ? VALUE() : m_items[static_cast<std::uint64_t>(pos)];
  }

  // Appends the value under the key, or replaces the key's value in place (its position and
  // the count stay).
  void AddOrUpdate(const KEY& key, VALUE value) {
    std::lock_guard<std::mutex> lk(m_mutex);
    Append(key, std::move(value));
  }

  // Erases the value at the position (the positions above it move down by one); a position
  // out of range changes nothing. Always true.
  bool RemoveAt(std::uint64_t pos) {
    std::lock_guard<std::mutex> lk(m_mutex);
    EraseAt(pos);
    return true;
  }

  // Destroys every value and key.
  void RemoveAll() {
    std::lock_guard<std::mutex> lk(m_mutex);
    Clear();
  }

  // ---- With the lock held by the caller ----

  std::mutex& Mutex() { return m_mutex; }

  std::int64_t FindLocked(const KEY& key) const {
    auto it = m_index.find(key);
    return it == m_index.end() ? -1 : static_cast<std::int64_t>(it->second);
  }

  std::size_t CountLocked() const { return m_items.size(); }

  VALUE& AtLocked(std::uint64_t pos) { return m_items[pos]; }

  // The stored value of the key; an absent key throws the wide text below.
  VALUE& GetRef(const KEY& key) {
    auto it = m_index.find(key);
    if (it == m_index.end()) throw L"call KTVector<KEY, VALUE>::Get(KEY key):\n在数组中找不到对应的key";
    return m_items[it->second];
  }

  // Appends a value under a key; a key that is listed already has its value replaced.
  void Append(const KEY& key, VALUE value) {
    auto existing = m_index.find(key);
    if (existing != m_index.end()) {
      m_items[existing->second] = std::move(value);
      return;
    }
    m_items.push_back(std::move(value));
    m_index.emplace(key, m_items.size() - 1);
  }

  // Erases the value at the position and renumbers the positions above it.
  void EraseAt(std::uint64_t pos) {
    if (pos >= m_items.size()) return;
    std::vector<KEY> keys;
    for (auto& [key, at] : m_index) {
      if (at == pos) {
        keys.push_back(key);
      } else if (at > pos) {
        --at;
      }
    }
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(pos));
    for (const auto& key : keys) m_index.erase(key);
  }

  void Clear() {
    std::vector<VALUE>().swap(m_items);
    std::map<KEY, std::uint64_t>().swap(m_index);
  }

 private:
  std::vector<VALUE> m_items;
  std::map<KEY, std::uint64_t> m_index;
  std::mutex m_mutex;
};
