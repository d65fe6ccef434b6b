// HTTP GETs against a server on the loopback address, awaited from a timed routine.
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/engine/Engine.h"
#include "platform/net/HttpClient.h"
#include "platform/render/Texture2D.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/SceneTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

using tiderun::test::LoopbackHttpServer;
using tiderun::test::SceneTestContext;

namespace {

// Binary mode keeps the bytes as they are; a picture changed by newline conversion would not
// decode.
std::string fixturePng() {
  std::ifstream in(SceneTestContext::fixtureDirectory() / "sprites" / "dot.png", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits for one request in a routine, as game code does.
class Fetcher : public engine::Component {
 public:
  std::shared_ptr<engine::HttpRequest> request;
  // -1 until the request is answered and the routine has resumed; from 0 on it counts updates.
  int framesAfterAnswer = -1;
  engine::Routine fetch() {
    co_await engine::finished(request);
    framesAfterAnswer = 0;
  }
  void onUpdate() override {
    if (framesAfterAnswer >= 0) ++framesAfterAnswer;
  }
};

// Polls from the test's thread without stepping an engine, since requests are worked on elsewhere.
// The 20 s limit turns a hang into a failed check; EXPECT is used because ASSERT cannot leave a
// function that returns a value.
engine::HttpResult await(const std::shared_ptr<engine::HttpRequest>& r) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!r->done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(r->done()) << r->url();
  return r->result();
}

TEST(HttpClient, ARoutineResumesOnTheFrameAfterTheAnswer) {
  LoopbackHttpServer server;
  server.route("/hello", {LoopbackHttpServer::json(R"(["hi"])")});
  SceneTestContext ctx;
  auto& f = ctx.engine().createObject("F").addComponent<Fetcher>();
  f.request = engine::HttpClient::shared().getText(server.url("/hello"));
  f.startRoutine(f.fetch());
  await(f.request);
  // The answer is in, yet the routine has not moved: it resumes within a step.
  EXPECT_EQ(f.framesAfterAnswer, -1) << "nothing happens between frames";
  ctx.step();
  EXPECT_GE(f.framesAfterAnswer, 0);
  EXPECT_TRUE(f.request->result().succeeded());
  EXPECT_EQ(f.request->result().body, R"(["hi"])");
}

TEST(HttpClient, StatusesLimitsAndTimeOutsEndAsTheRightKindOfError) {
  LoopbackHttpServer server;
  server.route("/ok", {LoopbackHttpServer::json("12345")});
  server.route("/big", {LoopbackHttpServer::json(std::string(100, 'x'))});
  server.route("/fail", {{500, "oops", "text/plain"}});
  server.route("/slow", {{200, "late", "text/plain", true}});
  struct Case {
    std::string url;
    bool networkError;
    bool httpError;
    long status;
    const char* error;
  };
  // A transfer that breaks off or cannot begin is a network error; a full answer with a failing
  // status is an HTTP error. No row expects both.
  const Case cases[] = {
      {server.url("/ok"), false, false, 200, ""},
      {server.url("/missing"), false, true, 404, "HTTP/1.1 404"},
      {server.url("/fail"), false, true, 500, "HTTP/1.1 500"},
      {server.url("/big"), true, false, 200, "larger than 64 bytes"},
      {server.url("/slow"), true, false, 0, "timed out"},
      {"http://127.0.0.1:1/closed", true, false, 0, ""},
      {"file:///etc/hostname", true, false, 0, ""},
      {"ftp://127.0.0.1:1/", true, false, 0, ""},
  };
  for (const Case& c : cases) {
    // The limits are 64 bytes and 0.3 s: the 5 bytes of /ok pass, the 100 of /big do not. /big
    // still has status 200, because the status arrives ahead of the body.
    engine::HttpResult r = await(engine::HttpClient::shared().getText(c.url, {64, 0.3f}));
    EXPECT_EQ(r.networkError, c.networkError) << c.url << ": " << r.error;
    EXPECT_EQ(r.httpError, c.httpError) << c.url;
    // 0 stands for no expected status, so those rows leave it unchecked.
    if (c.status) {
      EXPECT_EQ(r.status, c.status) << c.url;
    }
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.url << ": " << r.error;
    // What had arrived before the failure is not handed out, so a cut-off body cannot be taken for
    // a whole one.
    if (c.networkError) {
      EXPECT_TRUE(r.body.empty()) << c.url;
    }
  }
}

TEST(HttpClient, PicturesArriveDecodedOrReportedAsNotPictures) {
  LoopbackHttpServer server;
  server.route("/dot.png", {LoopbackHttpServer::picture(fixturePng())});
  server.route("/fake.png", {LoopbackHttpServer::picture("not a picture")});
  engine::HttpResult ok = await(engine::HttpClient::shared().getPicture(server.url("/dot.png")));
  ASSERT_TRUE(ok.succeeded()) << ok.error;
  EXPECT_EQ(ok.picture.width, 3);
  EXPECT_EQ(ok.picture.height, 2);
  EXPECT_EQ(ok.picture.rgba.size(), 3u * 2u * 4u);
  // Its smaller copies come made, so the first draw does not make them on the game thread.
  ASSERT_EQ(ok.picture.mipmaps.size(), 1u);
  EXPECT_EQ(ok.picture.mipmaps[0].size(), 4u);
  engine::HttpResult bad = await(engine::HttpClient::shared().getPicture(server.url("/fake.png")));
  EXPECT_FALSE(bad.succeeded());
  // The transfer itself went well, so the failure is kept apart from network errors.
  EXPECT_TRUE(bad.pictureError);
  EXPECT_FALSE(bad.networkError);
  EXPECT_NE(bad.error.find("does not decode"), std::string::npos);
}

// A decoder the test holds: each picture waits in it until the test lets it go.
struct HeldDecoder {
  // Guards the counters, the set and the flag, as decoding threads and the test both use them.
  std::mutex mutex;
  std::condition_variable changed;
  // Keyed by the picture's bytes and remembered, so a picture released before it arrives passes
  // straight through.
  std::set<std::string> released;
  int inside = 0;
  int mostInside = 0;
  int begun = 0;

  engine::Result<engine::DecodedPicture> decode(const std::string& bytes) {
    std::unique_lock<std::mutex> lock(mutex);
    ++begun;
    // Keeps the highest number of calls in here at one time, the figure that shows how many
    // threads decode together.
    mostInside = std::max(mostInside, ++inside);
    changed.notify_all();
    // Waiting gives up the mutex, so other threads can enter and be counted while this one is
    // held.
    changed.wait(lock, [&] { return all || released.count(bytes) != 0; });
    --inside;
    changed.notify_all();
    return engine::DecodedPicture{1, 1, {1, 2, 3, 4}};
  }
  bool all = false;
  // Lets every picture go, so a failed test cannot leave a decoding thread waiting.
  struct ReleaseAllOnExit {
    HeldDecoder& held;
    ~ReleaseAllOnExit() {
      std::lock_guard<std::mutex> lock(held.mutex);
      held.all = true;
      held.changed.notify_all();
    }
  };
  void release(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex);
    released.insert(bytes);
    changed.notify_all();
  }
  // Counts calls ever begun, not those still inside, and gives false after 20 s so that the caller
  // can fail.
  bool waitBegun(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return begun >= n; });
  }
};

TEST(HttpClient, APictureBeingDecodedHoldsNeitherOtherPicturesNorText) {
  LoopbackHttpServer server;
  server.route("/slow.png", {LoopbackHttpServer::picture("slow")});
  server.route("/quick.png", {LoopbackHttpServer::picture("quick")});
  server.route("/list", {LoopbackHttpServer::json("[]")});
  HeldDecoder held;
  held.release("quick");
  {
    engine::HttpClient client([&](const std::string& b) { return held.decode(b); });
    // Declared after the client, so it is destroyed first: waiting threads are let go before the
    // client is taken down, also when an ASSERT leaves early.
    HeldDecoder::ReleaseAllOnExit guard{held};
    auto slow = client.getPicture(server.url("/slow.png"));
    // Makes sure the slow picture is already in the decoder before the others are asked for;
    // otherwise they might just have overtaken it.
    ASSERT_TRUE(held.waitBegun(1));
    auto quick = client.getPicture(server.url("/quick.png"));
    auto list = client.getText(server.url("/list"));
    EXPECT_TRUE(await(quick).succeeded());
    EXPECT_TRUE(await(list).succeeded());
    EXPECT_FALSE(slow->done()) << "still in its decoder";
    held.release("slow");
    engine::HttpResult r = await(slow);
    ASSERT_TRUE(r.succeeded()) << r.error;
    EXPECT_EQ(r.picture.width, 1);
  }
}

TEST(HttpClient, OnlyAFewPicturesAreDecodedAtOnceAndTheRestWaitTheirTurn) {
  LoopbackHttpServer server;
  const int pictures = engine::HttpClient::kDecodingThreads + 2;
  HeldDecoder held;
  {
    engine::HttpClient client([&](const std::string& b) { return held.decode(b); });
    HeldDecoder::ReleaseAllOnExit guard{held};
    std::vector<std::shared_ptr<engine::HttpRequest>> requests;
    for (int k = 0; k < pictures; ++k) {
      const std::string path = "/" + std::to_string(k) + ".png";
      server.route(path, {LoopbackHttpServer::picture("picture " + std::to_string(k))});
      requests.push_back(client.getPicture(server.url(path)));
    }
    // Every answer arrives; those past the decoding threads wait, undecoded.
    ASSERT_TRUE(held.waitBegun(engine::HttpClient::kDecodingThreads));
    // The two beyond the thread count. Their answers arrive in their own time, hence the polling.
    const size_t past = static_cast<size_t>(pictures - engine::HttpClient::kDecodingThreads);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (client.picturesWaiting() != past && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(client.picturesWaiting(), past);
    {
      // The inner block drops the lock before release() below, which takes the same mutex and
      // would deadlock.
      std::lock_guard<std::mutex> lock(held.mutex);
      EXPECT_EQ(held.begun, engine::HttpClient::kDecodingThreads);
    }
    for (int k = 0; k < pictures; ++k) held.release("picture " + std::to_string(k));
    for (auto& r : requests) EXPECT_TRUE(await(r).succeeded()) << r->url();
  }
  EXPECT_EQ(held.begun, pictures);
  // Exactly the thread count: more would break the limit, fewer would mean that threads stood idle
  // while pictures waited.
  EXPECT_EQ(held.mostInside, engine::HttpClient::kDecodingThreads);
}

TEST(Texture2D, AppliedPixelsAreWhatItsDrawPathHolds) {
  engine::Result<engine::DecodedPicture> decoded = engine::decodePicture(fixturePng());
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  const engine::DecodedPicture& source = *decoded;
  auto texture = std::make_shared<engine::Texture2D>(source.width, source.height);
  // 3 by 2 pixels need 24 bytes, so 3 are refused.
  EXPECT_FALSE(texture->setPixels({1, 2, 3}));
  ASSERT_TRUE(texture->setPixels(source.rgba));
  ASSERT_TRUE(texture->apply());
  std::ifstream in(texture->drawPath(), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Read back through the decoder and compared as pixels, because the written file need not match
  // the fixture byte for byte.
  engine::Result<engine::DecodedPicture> back = engine::decodePicture(bytes.str());
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->rgba, source.rgba);
  auto sprite = engine::Texture2D::createSprite(texture, {0, 0, 3, 2}, {0.5f, 0.5f}, 100);
  EXPECT_EQ(sprite->texture, texture->drawPath());
  EXPECT_EQ(sprite->width, 3);
  EXPECT_EQ(sprite->height, 2);
}

}  // namespace
