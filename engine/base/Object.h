#pragma once
// Reference-counted engine objects.
//
// Every node, action and texture is an Object. It starts with one reference, owned
// by whoever created it. The Create() factories hand that reference to the release
// pool, which drops it at the end of the current frame: an object that nothing has
// retained by then (added as a child, run as an action, kept with Retain or Ref<>)
// is deleted. Dispatchers, timers and actions retain a node while they call into
// it, so a node may remove itself (or its scene may be popped) from inside its own
// callback: the memory stays valid until the callback has returned.
#include <cstddef>
#include <utility>
#include <vector>

namespace eng {

class Object {
 public:
  Object() = default;
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  void Retain() { ++refs_; }
  // Deletes the object when the last reference goes.
  void Release();
  // Hands one reference to the release pool (dropped at the end of the frame).
  Object* Autorelease();
  unsigned RefCount() const { return refs_; }

 private:
  unsigned refs_ = 1;
};

// The objects whose creation reference is dropped at the end of the frame.
class ReleasePool {
 public:
  static void Add(Object* obj);
  // Releases everything added so far (objects added while draining wait for the next).
  static void Drain();
  static std::size_t Pending();
};

// A strong reference: retains on copy, releases on destruction.
template <class T>
class Ref {
 public:
  Ref() = default;
  // Implicit on purpose: a raw pointer from Create() can be held directly.
  Ref(T* p) : p_(p) {
    if (p_) p_->Retain();
  }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~Ref() {
    if (p_) p_->Release();
  }
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { Ref().swap(*this); }
  void swap(Ref& o) noexcept { std::swap(p_, o.p_); }
  bool operator==(const Ref& o) const { return p_ == o.p_; }
  bool operator==(const T* o) const { return p_ == o; }

 private:
  T* p_ = nullptr;
};

// new T(args...) whose creation reference is in the release pool.
template <class T, class... A>
T* MakeAutoreleased(A&&... args) {
  T* p = new T(std::forward<A>(args)...);
  p->Autorelease();
  return p;
}

}  // namespace eng

// Lets MakeAutoreleased reach a class's non-public constructors (Create() factories).
#define ENG_CREATABLE              \
  template <class T_, class... A_> \
  friend T_* ::eng::MakeAutoreleased(A_&&...)
