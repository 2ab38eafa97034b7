// The program's process-wide objects created on first use (the toast window, ...).
#pragma once

template <class T>
class CSingleton {
 public:
  static T* Instance() {
    if (!instance_) instance_ = new T();
    return instance_;
  }
  static bool Exists() { return instance_ != nullptr; }
  // Deletes the object; the next Instance() makes a new one.
  static void Release() {
    delete instance_;
    instance_ = nullptr;
  }

 protected:
  CSingleton() = default;

 private:
  static inline T* instance_ = nullptr;
};
