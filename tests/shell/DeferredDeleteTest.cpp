// The one deferred-deletion rule, where it matters most: a socket closed and deleted from
// inside its own read callback, and a node removed from inside its own timer. Meant to be
// run under AddressSanitizer too: any touch of a freed object fails there.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "Classes/net/ClientTcpSocket.h"
#include "Classes/shell/DeferredDelete.h"
#include "engine/core/Layer.h"
#include "engine/testing/Harness.h"
#include "tests/common/CipherPeer.h"

namespace {

struct TrackedSocket : CClientTcpSocket {
  explicit TrackedSocket(bool* gone) : gone_(gone) {}
  ~TrackedSocket() override { *gone_ = true; }
  bool* gone_;
};

// Closes and deletes its socket on the first packet, the way the scenes do.
struct Owner : ClientTcpSocketDelegate {
  ClientTcpSocketImpl* socket = nullptr;
  int packets = 0;
  bool OnSocketRead(CMD_Command, void*, uint16_t) override {
    ++packets;
    socket->CloseSocket(true);
    DeleteLater(socket);
    socket = nullptr;
    return true;
  }
};

bool StepUntil(eng::testing::Harness& h, const std::function<bool()>& cond) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    h.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(DeferredDelete, ASocketClosedAndDeletedInsideItsOwnReadCallbackGoesAfterThePoll) {
  eng::testing::Harness h;
  mjtest::CipherPeer peer;
  ASSERT_TRUE(peer.Listen(0));
  bool gone = false;
  Owner owner;
  owner.socket = new TrackedSocket(&gone);
  ClientTcpSocketImpl* const socket = owner.socket;
  socket->InitializeSockets();
  ASSERT_TRUE(socket->Connect(peer.address(), peer.port(), true, 5));
  socket->setDelegate(&owner);
  ASSERT_TRUE(peer.Accept());
  // The client speaks first (its first packet carries the cipher's start).
  ASSERT_TRUE(socket->SendData(1, 1));
  ASSERT_TRUE(peer.Receive());
  // Two packets in one read: the second must never reach the owner.
  ASSERT_TRUE(peer.Send(2, 1));
  ASSERT_TRUE(peer.Send(2, 2));
  eng::Scene* scene = eng::Scene::Create();
  bool deleted_inside_poll = false;
  scene->Schedule("poll", [&](float) {
    if (owner.socket == nullptr) return;
    owner.socket->didReciveData();
    if (gone) deleted_inside_poll = true;
  });
  h.Run(scene);
  ASSERT_TRUE(StepUntil(h, [&] { return gone; }));
  EXPECT_FALSE(deleted_inside_poll);
  EXPECT_EQ(owner.packets, 1);
  EXPECT_TRUE(peer.ClientClosed());
}

TEST(DeferredDelete, ANodeRemovedInsideItsOwnTimerStopsAtOnceAndGoesAtTheNextPoint) {
  eng::testing::Harness h;
  eng::Scene* scene = eng::Scene::Create();
  eng::Layer* view = eng::Layer::Create();
  scene->AddChild(view);
  int ticks = 0;
  view->Schedule("tick", [&](float) {
    ++ticks;
    RemoveLater(view);
    EXPECT_EQ(view->Parent(), scene);  // still there while its timer runs
  });
  h.Run(scene);
  h.Step(3);
  EXPECT_EQ(ticks, 1);  // stopped at once
  EXPECT_TRUE(scene->Children().empty());
}

}  // namespace
