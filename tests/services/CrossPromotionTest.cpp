// The cross-promotion fetcher and its icons against a real HTTP server on the loopback address.
#include "gameplay/GameSettings.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/net/HttpClient.h"
#include "platform/physics/Physics.h"
#include "platform/render/Rendering.h"
#include "platform/render/Texture2D.h"
#include "platform/ui/Ui.h"
#include "services/ScaleIcons.h"
#include "services/ServerIconAD.h"
#include "services/TSIconAds.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/SceneTestContext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

using tiderun::test::LoopbackHttpServer;
using tiderun::test::SceneTestContext;

namespace {

// Taken from the test context so that the seconds worked out here and the frames the engine steps
// use the same frame length.
constexpr float kFrame = tiderun::test::SceneTestContext::kFrame;
// start() builds this many icons, with places 0 to 2. Several tests reach for icons[2] as the
// place left without a record, so the count cannot drop below three.
constexpr int kIcons = 3;

// Read in binary mode so that the bytes stay exactly as stored: they are served as a download and
// later compared with the file the texture draws from.
std::string fixturePng() {
  std::ifstream in(SceneTestContext::fixtureDirectory() / "sprites" / "dot.png", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Builds one JSON record by joining strings, with no escaping, so the bundle and the picture
// address must not contain quotes or backslashes. The flag is spelled out as true or false because
// the fetcher rejects a record whose 'active' is anything else.
std::string record(int id, const std::string& bundle, bool active, const std::string& picture) {
  return R"({"id": )" + std::to_string(id) + R"(, "bundle_id": ")" + bundle +
         R"(", "image_url": "", "active": )" + (active ? "true" : "false") +
         R"(, "image_link": ")" + picture + R"(", "hit_link": ""})";
}

// Steps frames until `done` holds; the network answers in its own time, so the bound is wall time,
// not frames.
bool stepEngineUntil(engine::Engine& e, const std::function<bool()>& done) {
  // The steady clock does not jump when the system time is changed, so the limit is a real twenty
  // seconds. The condition is tested before the deadline and before a frame is stepped: if it
  // already holds, the function returns true and no game time passes.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    e.stepFrames(1, kFrame);
    // The short sleep leaves time for the network to answer. Without it the loop would race
    // through far more game frames for the same wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Holds one server and one engine for a single test. The server is declared before the context, so
// it is destroyed after it and outlives the engine that sends requests to it. The raw pointers own
// nothing, and they are null or empty until start() has run.
struct PromoWorld {
  LoopbackHttpServer server;
  SceneTestContext ctx;
  ServerIconAD* promo = nullptr;
  engine::GameObject* panel = nullptr;
  engine::GameObject* moreButton = nullptr;
  std::vector<engine::GameObject*> icons;

  // The wall clock the retries wait on; the test moves it.
  double wall = 1000;

  PromoWorld() { useTestClock(); }
  explicit PromoWorld(std::filesystem::path content) : ctx(std::move(content)) { useTestClock(); }
  // Both constructors call this, so the retry clock stands still at 1000 unless a test changes
  // wall. The source captures this, which means a world must stay at the address where it was
  // built.
  void useTestClock() {
    eng().wallClock().setSource([this] { return wall; });
  }

  engine::Engine& eng() { return ctx.engine(); }
  void step(int frames = 1) { eng().stepFrames(frames, kFrame); }
  // Adding a half before the cast rounds to the nearest whole frame. The cast alone cuts off the
  // fraction, so a quotient that float division leaves just under a whole number would lose a
  // frame.
  void stepSeconds(float s) { eng().stepFrames(static_cast<int>(s / kFrame + 0.5f), kFrame); }

  bool stepUntil(const std::function<bool()>& done) { return stepEngineUntil(eng(), done); }

  // Builds the panel with its icons, the button and then the fetcher. Routes should be set on the
  // server before this call, since the fetcher may ask for its list as soon as frames are stepped.
  // The optional setup runs last before activation, so it can override the values filled in here.
  void start(const std::string& path, const std::function<void(ServerIconAD&)>& setup = {}) {
    panel = &eng().createObject("AdsPanel");
    moreButton = &eng().createObject("MoreGames");
    for (int k = 0; k < kIcons; ++k) {
      engine::GameObject& icon =
          eng().createObject("Icon" + std::to_string(k), &panel->transform());
      icon.addComponent<engine::Image>();
      icon.addComponent<engine::Button>();
      // The index picks the record in fetchedAds that this icon shows. It has to match the order
      // in which the icons are added to iconsPlacements below.
      icon.addComponent<TSIconAds>().indexOfAd = k;
      icons.push_back(&icon);
    }
    engine::GameObject& g = eng().createObject("ServerIconAD");
    // The object stays inactive while its component is added and filled in, so the fetcher does
    // not become active with an empty address or without its panel and icons.
    g.setActive(false);
    promo = &g.addComponent<ServerIconAD>();
    promo->fetchURL = server.url(path);
    promo->AdsPanel = panel;
    promo->moreGamesButton = moreButton;
    for (auto* icon : icons) promo->iconsPlacements.emplace_back(icon);
    if (setup) setup(*promo);
    g.setActive(true);
  }
  // This turns true when a list has been answered, even an empty or unreadable one. After a failed
  // request it stays false, which is how the tests tell "nothing to show" from "ask again".
  bool fetched() { return promo->adsFetched; }
  // Valid only after start(), for k from 0 to 2. The result is dereferenced unchecked because
  // start() gives each icon an Image.
  engine::Image& image(int k) {
    return *icons[static_cast<size_t>(k)]->getComponent<engine::Image>();
  }
};

TEST(CrossPromotion, AnEmptyListShowsNoIconAndHidesThePanel) {
  PromoWorld w;
  w.server.route("/apps", {LoopbackHttpServer::json("[]")});
  w.start("/apps");
  for (auto* icon : w.icons) EXPECT_FALSE(icon->activeSelf()) << "hidden until the list is in";
  ASSERT_TRUE(w.stepUntil([&] { return w.fetched(); }));
  EXPECT_TRUE(w.promo->fetchedAds.empty());
  for (auto* icon : w.icons) EXPECT_FALSE(icon->activeSelf());
  EXPECT_FALSE(w.panel->activeSelf());
  // With no records the click has to leave things as they are: opening the panel would show it
  // empty and hide the button that leads to it.
  w.promo->MoreGamesClicked();
  EXPECT_FALSE(w.panel->activeSelf());
  EXPECT_TRUE(w.moreButton->activeSelf());
  EXPECT_EQ(w.server.hits("/apps"), 1);
}

// Four records go in and two come out: 1 is kept, 2 is inactive, 3 carries this app's own package
// name, and 4 is kept. Icon 1 therefore shows record 4, because places follow the kept list and
// not the position in the answer, and icon 2 has nothing to show.
TEST(CrossPromotion, KeepsActiveRecordsOfOtherAppsInOrderAndShowsTheirIcons) {
  PromoWorld w;
  // Asked from the device rather than written out, so record 3 matches the running app whatever
  // package name the test engine reports.
  const std::string self = w.eng().device().packageId;
  w.server.route(
      "/apps",
      {LoopbackHttpServer::json("[" + record(1, "com.other.one&x=1", true, w.server.url("/1.png")) +
                                "," + record(2, "com.other.off", false, w.server.url("/2.png")) +
                                "," + record(3, self, true, w.server.url("/3.png")) + "," +
                                record(4, "com.other.two", true, w.server.url("/4.png")) + "]")});
  w.server.route("/1.png", {LoopbackHttpServer::picture(fixturePng())});
  w.server.route("/4.png", {LoopbackHttpServer::picture(fixturePng())});
  w.start("/apps");
  ASSERT_TRUE(w.stepUntil([&] { return w.fetched(); }));
  ASSERT_EQ(w.promo->fetchedAds.size(), 2u);
  EXPECT_EQ(w.promo->fetchedAds[0]->id, 1);
  EXPECT_EQ(w.promo->fetchedAds[1]->id, 4);
  EXPECT_TRUE(w.icons[0]->activeSelf());
  EXPECT_TRUE(w.icons[1]->activeSelf());
  EXPECT_FALSE(w.icons[2]->activeSelf());
  EXPECT_EQ(w.server.hits("/2.png") + w.server.hits("/3.png"), 0)
      << "dropped records fetch nothing";

  // Before its picture shows, an icon is off and a tap does nothing.
  w.step();
  EXPECT_FALSE(w.image(0).enabled());
  w.icons[0]->getComponent<TSIconAds>()->IconClicked();
  EXPECT_TRUE(w.eng().device().openedUrls().empty());

  // Being fetched means only that the list is in. Each picture is a request of its own, so the
  // icons turn on some frames later.
  ASSERT_TRUE(w.stepUntil([&] { return w.image(0).enabled() && w.image(1).enabled(); }));
  const IconAd& first = *w.promo->fetchedAds[0];
  ASSERT_TRUE(first.ready);
  ASSERT_NE(first.myTexture, nullptr);
  // The fixture is 3 wide and 2 high. Unequal sides mean that a mix-up of width and height would
  // fail here or at the height check below.
  EXPECT_EQ(first.myTexture->width(), 3);
  {
    // The downloaded file itself is drawn: nothing is encoded again on the game thread.
    std::ifstream drawn(first.myTexture->drawPath(), std::ios::binary);
    std::ostringstream bytes;
    bytes << drawn.rdbuf();
    // Comparing inside EXPECT_TRUE keeps a failure message short, whereas EXPECT_EQ would print
    // both binary files.
    EXPECT_TRUE(bytes.str() == fixturePng());
  }
  EXPECT_EQ(first.myTexture->height(), 2);
  EXPECT_EQ(w.image(0).sprite, first.spriteRunTime);
  EXPECT_EQ(first.spriteRunTime->pivot, engine::Vec2(0.5f, 0.5f));
  EXPECT_EQ(first.spriteRunTime->pixelsPerUnit, 100);
  EXPECT_EQ(w.promo->attachedObjects.size(), 2u);

  // This tap goes through the button, while the earlier one called IconClicked directly. The test
  // connects no handler itself, so an opened link also proves that the icon hooked itself to its
  // button.
  w.icons[0]->getComponent<engine::Button>()->click();
  ASSERT_EQ(w.eng().device().openedUrls().size(), 1u);
  const std::string& opened = w.eng().device().openedUrls()[0];
  // The bundle name holds an ampersand and an equals sign on purpose. They must arrive as %26 and
  // %3D, because left as they are, "x=1" would be read as a second parameter of the link.
  EXPECT_NE(opened.find("id=com.other.one%26x%3D1"), std::string::npos) << opened;
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(opened.rfind("https://", 0), 0u);
}

// A list may hold thousands of records; only as many as there are icon places are kept, and only
// their pictures are asked for.
TEST(CrossPromotion, OnlyAsManyRecordsAsIconPlacesAreKeptAndFetched) {
  PromoWorld w;
  std::string list = "[";
  for (int id = 1; id <= 40; ++id) {
    if (id > 1) list += ",";
    list += record(id, "com.other." + std::to_string(id), id != 2,
                   w.server.url("/" + std::to_string(id) + ".png"));
    // All forty records get a picture the server would deliver, so the low count at the end comes
    // from the fetcher and not from missing routes.
    w.server.route("/" + std::to_string(id) + ".png", {LoopbackHttpServer::picture(fixturePng())});
  }
  w.server.route("/apps", {LoopbackHttpServer::json(list + "]")});
  w.start("/apps");
  ASSERT_TRUE(w.stepUntil([&] { return w.fetched(); }));
  ASSERT_EQ(w.promo->fetchedAds.size(), static_cast<size_t>(kIcons));
  EXPECT_EQ(w.promo->fetchedAds[0]->id, 1);
  EXPECT_EQ(w.promo->fetchedAds[1]->id, 3) << "an inactive record takes no place";
  ASSERT_TRUE(w.stepUntil([&] {
    for (const auto& ad : w.promo->fetchedAds) {
      if (!ad->ready) return false;
    }
    return true;
  }));
  // One more second of game time gives any surplus picture request a chance to show up before the
  // hits are added together.
  w.stepSeconds(1);
  int asked = 0;
  for (int id = 1; id <= 40; ++id) asked += w.server.hits("/" + std::to_string(id) + ".png");
  // With record 2 inactive, the kept ones are 1, 3 and 4. One request for each picture makes 1 + 1
  // + 1 = 3, so a picture asked for twice would fail here as well.
  EXPECT_EQ(asked, kIcons);
}

TEST(CrossPromotion, AnAnswerThatIsNotAnArrayOfRecordsGivesNoRecords) {
  struct Case {
    const char* name;
    std::string body;
    const char* why;
  };
  // The picture address is never contacted, because no case below gets as far as a kept record.
  const std::string one = record(1, "com.other.one", true, "http://127.0.0.1:1/x.png");
  // The single object is a valid record, so only the missing array around it can get it refused.
  // The cut one ends after twenty characters, inside the key "bundle_id" and before its closing
  // quote, which leaves text no JSON parser accepts.
  for (const Case& c : {Case{"a single object", one, "not an array"},
                        Case{"cut short", "[" + one.substr(0, 20), "not JSON"},
                        Case{"not JSON at all", "<html>teapot</html>", "not JSON"}}) {
    SCOPED_TRACE(c.name);
    PromoWorld w;
    engine::LogCapture log;
    w.server.route("/apps", {LoopbackHttpServer::json(c.body)});
    w.start("/apps");
    ASSERT_TRUE(w.stepUntil([&] { return w.fetched(); }));
    EXPECT_TRUE(w.promo->fetchedAds.empty());
    EXPECT_FALSE(w.panel->activeSelf());
    EXPECT_TRUE(log.contains(c.why));
    EXPECT_TRUE(log.contains("no records"));
    w.stepSeconds(2);
    EXPECT_EQ(w.server.hits("/apps"), 1) << "an answer that came is not asked again";
  }
}

// The good record comes last, so the test also shows that a refused record does not end the
// reading of the list.
TEST(CrossPromotion, ARecordOfTheWrongShapeIsLeftOutAndTheRestKept) {
  PromoWorld w;
  engine::LogCapture log;
  w.server.route(
      "/apps",
      {LoopbackHttpServer::json(R"([{"id": 1, "bundle_id": "a", "active": "yes"}, 7, )" +
                                record(3, "com.other.three", true, w.server.url("/3.png")) + "]")});
  w.start("/apps");
  ASSERT_TRUE(w.stepUntil([&] { return w.fetched(); }));
  ASSERT_EQ(w.promo->fetchedAds.size(), 1u);
  EXPECT_EQ(w.promo->fetchedAds[0]->id, 3);
  // The number in brackets is the position in the answer, counted from 0, and not the record's id.
  // The first record has id 1 but is reported as [0].
  EXPECT_TRUE(log.contains("record [0]: 'active' is not true or false; left out"));
  EXPECT_TRUE(log.contains("record [1]: not an object; left out"));
}

// The wait runs on the wall clock: a headless run steps the game clock far faster than time
// passes, and would otherwise ask the server hundreds of times a second.
TEST(CrossPromotion, AFailingServerIsAskedAgainAfterAGrowingWaitOfWallTime) {
  PromoWorld w;
  engine::LogCapture log;
  w.server.route("/apps", {{500, "down"}, {503, "still down"}, LoopbackHttpServer::json("[]")});
  w.start("/apps");
  // Waits for the logged failure rather than for the hit. A hit shows that the request reached the
  // server, but the retry wait starts only once the fetcher has seen the answer.
  ASSERT_TRUE(w.stepUntil([&] { return log.contains("webRequest.isNetworkError"); }));
  EXPECT_TRUE(log.contains("HTTP/1.1 500"));
  EXPECT_EQ(w.server.hits("/apps"), 1);
  // The wall clock still reads 1000 here, so these frames bring the one-second wait no closer to
  // its end.
  w.stepSeconds(120);
  EXPECT_EQ(w.server.hits("/apps"), 1) << "two minutes of game time are no wait";
  w.wall += 0.9;
  w.stepSeconds(0.5f);
  EXPECT_EQ(w.server.hits("/apps"), 1) << "not before a second";
  EXPECT_FALSE(w.fetched());
  // The clock has now moved 0.9 + 0.2 = 1.1 seconds since the failure, which is past the first
  // wait of one second.
  w.wall += 0.2;
  ASSERT_TRUE(w.stepUntil([&] { return log.contains("HTTP/1.1 503"); }));
  EXPECT_EQ(w.server.hits("/apps"), 2);
  // The wait grows by one after it has run out, so this is the length of the wait now starting.
  // That wait is then tested from both sides: 1.9 seconds are too few and 2.1 are enough.
  EXPECT_EQ(w.promo->waitTime, 2);
  // A paused game does not hold the list back either.
  w.eng().time().setTimeScale(0);
  w.wall += 1.9;
  w.stepSeconds(0.5f);
  EXPECT_EQ(w.server.hits("/apps"), 2) << "the second wait is two seconds";
  w.wall += 0.2;
  ASSERT_TRUE(w.stepUntil([&] { return w.fetched(); }));
  EXPECT_EQ(w.server.hits("/apps"), 3);
  EXPECT_EQ(w.promo->waitTime, 3);
}

// Both bodies would be a valid empty list if they were accepted, since JSON allows spaces between
// the brackets. Size alone or slowness alone therefore causes the failure.
TEST(CrossPromotion, AnOversizedOrSlowAnswerFailsAndIsRetriedLater) {
  struct Case {
    const char* name;
    LoopbackHttpServer::Answer answer;
    const char* logged;
  };
  for (const Case& c :
       {Case{"oversized", LoopbackHttpServer::json("[" + std::string(5000, ' ') + "]"),
             "larger than 1024 bytes"},
        Case{"slow", {200, "[]", "application/json", true}, "timed out"}}) {
    SCOPED_TRACE(c.name);
    PromoWorld w;
    engine::LogCapture log;
    w.server.route("/apps", {c.answer});
    w.start("/apps", [](ServerIconAD& s) {
      // The limits are lowered for the test: the oversized body is 5002 bytes long, well over
      // 1024, and the slow request ends after a fraction of a second.
      s.maxListBytes = 1024;
      s.requestTimeout = 0.3f;
    });
    ASSERT_TRUE(w.stepUntil([&] { return log.contains("webRequest.isNetworkError"); }));
    EXPECT_TRUE(log.contains(c.logged));
    EXPECT_FALSE(w.fetched());
    EXPECT_TRUE(w.promo->fetchedAds.empty());
    EXPECT_EQ(w.server.hits("/apps"), 1);
    // A timeout or an oversized list counts as a failed request, so the same first wait of one
    // second applies and 1.1 seconds are enough to end it.
    w.wall += 1.1;
    ASSERT_TRUE(w.stepUntil([&] { return w.server.hits("/apps") == 2; }));
  }
}

// The oversized case starts with the complete fixture and only adds zero bytes behind it, so the
// size limit is what stops it. In the other two cases the content does not decode or the server
// answers 404.
TEST(CrossPromotion, APictureThatDoesNotArriveWholeLeavesItsIconOff) {
  struct Case {
    const char* name;
    LoopbackHttpServer::Answer answer;
    const char* logged;
  };
  const std::string png = fixturePng();
  for (const Case& c :
       {Case{"not a picture", LoopbackHttpServer::picture("GIF89a not really"), "does not decode"},
        Case{"missing", {404, "gone", "text/plain"}, "www.isNetworkError || www.isHttpError"},
        Case{"oversized", LoopbackHttpServer::picture(png + std::string(4096, '\0')),
             "larger than 2048 bytes"}}) {
    SCOPED_TRACE(c.name);
    PromoWorld w;
    engine::LogCapture log;
    w.server.route("/apps", {LoopbackHttpServer::json(
                                "[" + record(1, "com.other", true, w.server.url("/1.png")) + "]")});
    w.server.route("/1.png", {c.answer});
    w.start("/apps", [](ServerIconAD& s) { s.maxPictureBytes = 2048; });
    ASSERT_TRUE(w.stepUntil([&] { return log.contains(c.logged); }));
    // Three seconds of frames give the icon time to turn on by mistake and the fetcher time to ask
    // again, so the checks below can rule out both.
    w.stepSeconds(3);
    EXPECT_FALSE(w.promo->fetchedAds[0]->ready);
    EXPECT_TRUE(w.icons[0]->activeSelf()) << "its place is shown";
    EXPECT_FALSE(w.image(0).enabled()) << "but the icon stays off";
    EXPECT_FALSE(w.icons[0]->getComponent<TSIconAds>()->showingAd);
    EXPECT_EQ(w.server.hits("/1.png"), 1) << "a picture is not asked again";
  }
}

// The waits while offline run on the stepped frames: this test never moves wall, and the wait
// still grows. That differs from the waits after a failed request, which depend on wall.
TEST(CrossPromotion, OfflineWaitsGrowByASecondUpToTen) {
  PromoWorld w;
  w.server.route("/apps", {LoopbackHttpServer::json("[]")});
  w.eng().device().setReachability(engine::Device::Reachability::NotReachable);
  w.start("/apps");
  const int expected[] = {2, 3, 4};  // after waits of 1, 2 and 3 seconds
  for (int e : expected) {
    // The steps are 1.05, 2.05 and 3.05 seconds. The extra 0.05 carries each one just past the end
    // of a wait, and the total slack of 0.15 is too small to reach the next.
    w.stepSeconds(static_cast<float>(e - 1) + 0.05f);
    EXPECT_EQ(w.promo->waitTime, e);
  }
  // The waits of 4 to 9 seconds bring waitTime to 10. The two further waits of ten seconds show
  // the upper limit, since without it the value would now be 12.
  w.stepSeconds(4 + 5 + 6 + 7 + 8 + 9 + 10 + 10 + 0.1f);
  EXPECT_EQ(w.promo->waitTime, 10);
  EXPECT_EQ(w.server.hits("/apps"), 0);
  w.eng().device().setReachability(engine::Device::Reachability::ViaLocalNetwork);
  // A new ten-second wait had only just begun when the network came back, so a little more than
  // its full length has to pass before the request goes out.
  w.stepSeconds(10.1f);
  ASSERT_TRUE(w.stepUntil([&] { return w.fetched(); }));
  EXPECT_EQ(w.server.hits("/apps"), 1);
}

TEST(CrossPromotion, AnIconWithoutARecordStaysOffAndAnOutOfRangeShowDoesNothing) {
  PromoWorld w;
  w.server.route(
      "/apps",
      {LoopbackHttpServer::json("[" + record(1, "com.other", true, w.server.url("/1.png")) + "]")});
  w.server.route("/1.png", {LoopbackHttpServer::picture(fixturePng())});
  w.start("/apps");
  // A place past the records, shown by the scene itself.
  w.icons[2]->setActive(true);
  // With a single record, 1 is the first index past the end, the place where an off-by-one error
  // would show.
  w.icons[2]->getComponent<TSIconAds>()->indexOfAd = 1;
  ASSERT_TRUE(w.stepUntil([&] { return w.icons[0]->getComponent<TSIconAds>()->showingAd; }));
  EXPECT_TRUE(w.image(0).enabled());
  w.stepSeconds(3);
  EXPECT_FALSE(w.image(2).enabled());
  EXPECT_FALSE(w.icons[2]->getComponent<TSIconAds>()->showingAd);

  // ShowAdIcon draws on the fetcher's own object, which start() gives no Image, so the test adds
  // one. Index 5 must then change nothing, while index 0 sets the sprite and adds a collider.
  engine::Image& own = w.promo->gameObject().addComponent<engine::Image>();
  w.promo->ShowAdIcon(5);
  EXPECT_EQ(own.sprite, nullptr);
  EXPECT_EQ(w.promo->getComponent<engine::BoxCollider>(), nullptr);
  w.promo->ShowAdIcon(0);
  EXPECT_EQ(own.sprite, w.promo->fetchedAds[0]->spriteRunTime);
  EXPECT_NE(w.promo->getComponent<engine::BoxCollider>(), nullptr);
}

// The picture has no route here. Opening and closing the panel depends on a kept record and not on
// whether its picture has arrived.
TEST(CrossPromotion, PanelButtonsAndTheDuplicateRule) {
  PromoWorld w;
  w.server.route(
      "/apps",
      {LoopbackHttpServer::json("[" + record(1, "com.other", true, w.server.url("/1.png")) + "]")});
  w.start("/apps");
  ASSERT_TRUE(w.stepUntil([&] { return w.fetched(); }));
  w.panel->setActive(false);
  w.promo->MoreGamesClicked();
  EXPECT_TRUE(w.panel->activeSelf());
  EXPECT_FALSE(w.moreButton->activeSelf());
  w.promo->CancelMoreGames();
  EXPECT_FALSE(w.panel->activeSelf());
  EXPECT_TRUE(w.moreButton->activeSelf());

  engine::GameObject& later = w.eng().createObject("Later");
  // The second fetcher gets the same address, so a list request from it would raise the hit count
  // checked at the end.
  later.addComponent<ServerIconAD>().fetchURL = w.server.url("/apps");
  w.step();
  EXPECT_EQ(w.ctx.object("Later"), nullptr);
  EXPECT_EQ(ServerIconAD::serverAdInstance(), w.promo);
  EXPECT_EQ(w.server.hits("/apps"), 1) << "one list request per process";
}

TEST(CrossPromotion, TheBackKeySwitchesScenesAtMostOnceASecond) {
  PromoWorld w(SceneTestContext::fixtureDirectory());
  w.eng().setBuildList({"scenes/first.json", "scenes/second.json"});
  ASSERT_TRUE(w.eng().loadSceneFile("scenes/first.json", nullptr, 0));
  w.server.route("/apps", {LoopbackHttpServer::json("[]")});
  w.start("/apps");
  w.step();
  // The key is held for one frame and released for one, so that the next call counts as a new
  // press and not as a key still held.
  auto press = [&] {
    w.eng().input().setKey(engine::Key::Escape, true);
    w.step();
    w.eng().input().setKey(engine::Key::Escape, false);
    w.step();
  };
  // More than a second passes first, so the limit on switches cannot hold back the first press.
  w.stepSeconds(1.1f);
  press();
  EXPECT_EQ(w.eng().activeSceneIndex(), 1);
  w.stepSeconds(0.5f);
  press();
  EXPECT_EQ(w.eng().activeSceneIndex(), 1) << "within a second of the last switch";
  // About 1.1 seconds have now passed since the first switch but only 0.6 since the refused press.
  // The switch goes through, so a refused press does not start the second over again.
  w.stepSeconds(0.6f);
  press();
  EXPECT_EQ(w.eng().activeSceneIndex(), 0);
  EXPECT_EQ(ServerIconAD::serverAdInstance(), w.promo) << "it lives through the loads";
}

// The icon starts at x 3 and y 2. Only x may move to the edge of the camera's view, while y has to
// stay where it was.
TEST(CrossPromotion, ScaleIconsSizesToTheCameraAndMovesToTheLeftEdge) {
  PromoWorld w;
  engine::GameObject& cam = w.eng().createObject("Main Camera");
  cam.tag = "MainCamera";
  auto& camera = cam.addComponent<engine::Camera>();
  camera.orthographic = true;
  camera.orthographicSize = 4;
  engine::GameObject& icon = w.eng().createObject("Icon");
  // Activated only after the position is set and the component added, so ScaleIcons starts from
  // the position given here.
  icon.setActive(false);
  icon.transform().setPosition({3, 2, 1});
  icon.addComponent<ScaleIcons>();
  icon.setActive(true);
  EXPECT_EQ(icon.transform().localScale(), engine::Vec3(720, 720, 1));
  const engine::Vec3 edge = camera.screenToWorldPoint({0, 0, 0});
  EXPECT_FLOAT_EQ(icon.transform().position().x, edge.x);
  EXPECT_FLOAT_EQ(icon.transform().position().y, 2);
}

}  // namespace

namespace {

// The shipped menu against a server of the test's own: the panel, its icons and the buttons the
// menu wires to the fetcher.
struct ShippedMenu {
  LoopbackHttpServer server;
  std::unique_ptr<SceneTestContext> ctx = std::make_unique<SceneTestContext>();

  ShippedMenu() {
    // Starts from a copy of the current settings and replaces only the list address, so the rest
    // of the shipped configuration stays. This has to happen before loadMenu(), because the
    // fetcher arrives with the scene.
    GameSettings s = GameSettings::current();
    s.crossPromotionUrl = server.url("/apps");
    GameSettings::setCurrent(s);
    ctx->engine().input().setScreen(1280, 720);
    ctx->store().setInt("PolicyAccept", 1);
    // The menu is scene 0, so a back-key switch would have somewhere to go.
    ctx->engine().setBuildList({"scenes/menu.json", "scenes/skins.json"});
  }
  // The context goes before the server, whose address the settings named.
  ~ShippedMenu() { ctx.reset(); }
  engine::Engine& eng() { return ctx->engine(); }
  // Reports a failure and returns it as well. The fatal gtest assertions work only in functions
  // returning void, so the caller has to wrap this in ASSERT_TRUE to stop the test.
  bool loadMenu() {
    std::string error;
    const bool ok = eng().loadSceneFile("scenes/menu.json", &error, 0);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  void step(int frames = 1) { eng().stepFrames(frames, kFrame); }
  bool stepUntil(const std::function<bool()>& done) { return stepEngineUntil(eng(), done); }
  // A path without a button ends only this helper, not the calling test, which continues with the
  // failure recorded. The frame stepped after the click lets its effects settle before the caller
  // looks.
  void click(const std::string& path) {
    engine::Button* b = ctx->component<engine::Button>(path);
    ASSERT_NE(b, nullptr) << path;
    b->click();
    step();
  }
  // Asks for the state in the hierarchy, so an icon that is switched on inside a closed panel
  // counts as not shown. A path that names nothing gives false, the same as a hidden object.
  bool shown(const std::string& path) {
    engine::GameObject* g = ctx->object(path);
    return g && g->activeInHierarchy();
  }
};

const std::string kPanel = "Canvas/Panel_MoreGames";
const std::string kMore = "Canvas/Panel_Menu/MoreGames";

TEST(CrossPromotionMenu, ThePanelStaysShutWhileTheListIsEmptyOrFailed) {
  struct Case {
    const char* name;
    std::vector<LoopbackHttpServer::Answer> answers;
    bool offline;
  } cases[] = {
      {"empty list", {LoopbackHttpServer::json("[]")}, false},
      {"server failing", {{500, "down"}}, false},
      {"malformed answer", {LoopbackHttpServer::json("{not a list")}, false},
      {"offline", {LoopbackHttpServer::json("[]")}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShippedMenu m;
    m.server.route("/apps", c.answers);
    if (c.offline) {
      // Set before the menu loads, so the fetcher finds the device offline from its first frame.
      m.eng().device().setReachability(engine::Device::Reachability::NotReachable);
    }
    ASSERT_TRUE(m.loadMenu());
    ServerIconAD* promo = ServerIconAD::serverAdInstance();
    ASSERT_NE(promo, nullptr);
    EXPECT_TRUE(promo->enabled()) << "active on the menu";
    // The list has been answered (or the device has waited offline) before the player looks.
    if (c.offline) {
      m.eng().stepSeconds(3, kFrame);
    } else {
      ASSERT_TRUE(m.stepUntil(
          [&] { return m.server.hits("/apps") >= 1 && m.eng().time().frameCount() > 30; }));
      // A counted hit shows that the server was asked, not that the fetcher has read the answer.
      // This extra half second covers the gap.
      m.eng().stepSeconds(0.5f, kFrame);
    }
    m.click(kMore);
    EXPECT_FALSE(m.shown(kPanel)) << "no empty panel";
    EXPECT_TRUE(m.shown(kMore));
  }
}

TEST(CrossPromotionMenu, PanelIconsAndButtonsWorkAgainAfterTheMenuIsLoadedAgain) {
  ShippedMenu m;
  m.server.route("/1.png", {LoopbackHttpServer::picture(fixturePng())});
  m.server.route(
      "/apps",
      {LoopbackHttpServer::json("[" + record(1, "org.other", true, m.server.url("/1.png")) + "]")});
  ASSERT_TRUE(m.loadMenu());
  ServerIconAD* promo = ServerIconAD::serverAdInstance();
  // The order of the two checks matters: before the list is in, fetchedAds has no element 0 to
  // look at.
  ASSERT_TRUE(m.stepUntil([&] { return promo->adsFetched && promo->fetchedAds[0]->ready; }));

  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit == 0 ? "first visit" : "after a reload");
    m.click(kMore);
    ASSERT_TRUE(m.shown(kPanel));
    EXPECT_FALSE(m.shown(kMore));
    EXPECT_TRUE(m.shown(kPanel + "/Body/Icons/Icon0"));
    EXPECT_FALSE(m.shown(kPanel + "/Body/Icons/Icon1")) << "one place per kept record";
    // Gives the icon time to pick up its record's picture after the panel has opened and before
    // its sprite is checked.
    m.eng().stepSeconds(1.5f, kFrame);
    auto* icon = m.ctx->component<TSIconAds>(kPanel + "/Body/Icons/Icon0");
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->showingAd);
    EXPECT_EQ(m.ctx->component<engine::Image>(kPanel + "/Body/Icons/Icon0")->sprite,
              promo->fetchedAds[0]->spriteRunTime);
    m.click(kPanel + "/Body/Icons/Icon0");
    m.eng().stepSeconds(0.1f, kFrame);
    m.click(kPanel + "/Body/Close");
    EXPECT_FALSE(m.shown(kPanel));
    EXPECT_TRUE(m.shown(kMore));

    // Off to another scene and back: the first fetcher stays and takes the new menu's panel.
    ASSERT_TRUE(m.ctx->loadText(R"({"name": "elsewhere", "objects": [{"name": "Thing"}]})"));
    m.step();
    // AdsPanel turns false when its object is destroyed, so the fetcher can be asked about a lost
    // panel without touching a dead pointer.
    EXPECT_FALSE(promo->AdsPanel) << "the old panel went with its scene";
    ASSERT_TRUE(m.loadMenu());
    m.step();
    EXPECT_EQ(ServerIconAD::serverAdInstance(), promo);
    EXPECT_EQ(promo->AdsPanel.get(), m.ctx->object(kPanel));
    EXPECT_EQ(promo->moreGamesButton.get(), m.ctx->object(kMore));
  }
  // The menu has been loaded three times by now, once at the start and once at the end of each
  // visit. The single hit shows that the surviving fetcher uses its records again.
  EXPECT_EQ(m.server.hits("/apps"), 1) << "one list a process";
  EXPECT_EQ(m.server.hits("/1.png"), 1);
}

TEST(CrossPromotionMenu, BackOnTheMenuAsksToLeaveRatherThanSwitchScenes) {
  ShippedMenu m;
  m.server.route("/apps", {LoopbackHttpServer::json("[]")});
  ASSERT_TRUE(m.loadMenu());
  // Longer than the one-second limit between switches, so that limit cannot be the reason the
  // scene stays the same.
  m.eng().stepSeconds(1.5f, kFrame);
  m.eng().input().setKey(engine::Key::Escape, true);
  m.step();
  m.eng().input().setKey(engine::Key::Escape, false);
  m.step();
  EXPECT_EQ(m.eng().activeSceneIndex(), 0) << "no scene switch";
  EXPECT_TRUE(m.shown("Canvas/Panel_Exit"));
}

}  // namespace
