/*
 * Deletes objects at their last reference and keeps one process-wide list of references to drop
 * later.
 */
#include "engine/base/Object.h"

#include <cassert>

namespace eng {
namespace {
std::vector<Object*>& Pool() {
  static std::vector<Object*> pool;
  return pool;
}
}  // namespace

void Object::Release() {
  assert(refs_ > 0 && "Release() called on an object with no references left");
  if (--refs_ == 0) delete this;
}

Object* Object::Autorelease() {
  ReleasePool::Add(this);
  return this;
}

void ReleasePool::Add(Object* obj) {
  Pool().push_back(obj);
}

void ReleasePool::Drain() {
  std::vector<Object*> batch;
  // With the swap, destructors that autorelease something grow the other vector and cannot
  // invalidate this loop.
  batch.swap(Pool());
  for (Object* o : batch) o->Release();
}

std::size_t ReleasePool::Pending() {
  return Pool().size();
}

}  // namespace eng
