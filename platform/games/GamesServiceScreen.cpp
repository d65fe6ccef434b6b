/*
 * Builds the sign-in question and the leaderboard as ordinary interface objects and passes the
 * player's choice to the service. Both builders start from frame(), which makes the canvas,
 * backdrop and body and links the screen component to its service, and then fill the body with
 * labels and buttons. A press reaches SignIn, NotNow or Close by the name registered in bindType.
 * The service removes the question once it is answered, while the leaderboard destroys itself.
 */
#include "platform/games/GamesServiceScreen.h"

#include "platform/core/GameObject.h"
#include "platform/engine/Engine.h"
#include "platform/games/LocalGamesService.h"
#include "platform/scene/Assets.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiBuild.h"

namespace engine {
namespace {

// The look of the game's own dialogs: ink, backdrop and the pictures of its panels and buttons.
constexpr Color kInk{0.1f, 0.15f, 0.25f, 1};
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kDim{0.02f, 0.05f, 0.12f, 0.6f};

// A picture of the content folder, or none (a plain fill) when it cannot be read.
std::shared_ptr<Sprite> picture(Engine& e, const char* path) {
  // Null covers three cases: the load failed, the asset is not a sprite, or the sprite is marked
  // missing. Callers assign the result as it is and keep their fill colour.
  auto loaded = Assets::load(e.contentDir(), path, AssetKind::Sprite);
  if (!loaded) return nullptr;
  auto sprite = std::dynamic_pointer_cast<Sprite>(loaded->asset);
  return sprite && !sprite->missing ? sprite : nullptr;
}

// By default pos is the offset of the node's centre from its parent's centre. Anchors {0, 0} and
// {1, 1} with a zero size make it cover the whole parent instead. A null parent makes a root
// object.
GameObject& node(Engine& e, const std::string& name, GameObject* parent, Vec2 pos, Vec2 size,
                 Vec2 anchorMin = {0.5f, 0.5f}, Vec2 anchorMax = {0.5f, 0.5f}) {
  GameObject& g = e.createObject(name, parent ? &parent->transform() : nullptr);
  ui::placeRect(g, anchorMin, anchorMax, {0.5f, 0.5f}, pos, size);
  return g;
}

GameObject& label(Engine& e, const std::string& name, GameObject& parent, const std::string& value,
                  Vec2 pos, Vec2 size, int fontSize, Color color = kInk,
                  Text::Alignment align = Text::Alignment::Center) {
  GameObject& g = node(e, name, &parent, pos, size);
  ui::caption(g, value, fontSize, color).alignment = align;
  return g;
}

void button(Engine& e, const std::string& name, GameObject& parent, GameObject& root,
            const std::string& caption, const char* operation, Vec2 pos, Color color) {
  GameObject& g = node(e, name, &parent, pos, {260, 84});
  ui::fill(g, color).sprite = picture(e, "sprites/button.png");
  // The press is sent to the GamesServiceScreen on the root, not on the button, and the operation
  // must match a name in bindType exactly.
  ui::clicks(g, root, "GamesServiceScreen", operation);
  auto* text =
      label(e, "Label", g, caption, {0, 0}, {0, 0}, 35, kWhite).getComponent<RectTransform>();
  // The label was made with zero size at the centre; stretching its anchors to the corners makes
  // it fill the button.
  text->anchorMin = {0, 0};
  text->anchorMax = {1, 1};
}

// A full-screen canvas above the game with a dimmed backdrop that takes every press, and a body:
// a dialog like the game's own.
GameObject& frame(Engine& e, const std::string& name, LocalGamesService& service,
                  GamesServiceScreen::Kind kind, Vec2 bodySize, GameObject*& body) {
  GameObject& root = node(e, name, nullptr, {0, 0}, {0, 0}, {0, 0}, {1, 1});
  auto& canvas = root.addComponent<Canvas>();
  canvas.sortingOrder = 900;  // over the game, under the ad network's own overlay
  root.addComponent<Dialog>();
  auto& screen = root.addComponent<GamesServiceScreen>();
  screen.service = &service;
  screen.kind = kind;
  // Made before the body so that it lies behind it and the buttons stay within reach.
  GameObject& dim = node(e, "Dim", &root, {0, 0}, {0, 0}, {0, 0}, {1, 1});
  ui::fill(dim, kDim);
  body = &node(e, "Body", &root, {0, 0}, bodySize);
  ui::fill(*body, kWhite).sprite = picture(e, "sprites/panel.png");
  return root;
}

}  // namespace

GameObject& GamesServiceScreen::buildSignIn(Engine& e, LocalGamesService& service) {
  GameObject* body = nullptr;
  GameObject& root = frame(e, "GamesService_SignIn", service, Kind::SignIn, {680, 360}, body);
  label(e, "Title", *body, "Games service", {0, 120}, {600, 70}, 48);
  label(e, "Question", *body, "Sign in to put your scores on the leaderboard?", {0, 30}, {640, 50},
        28);
  button(e, "SignIn", *body, root, "Sign in", "SignIn", {-140, -100}, {0.2f, 0.65f, 0.35f, 1});
  button(e, "NotNow", *body, root, "Not now", "NotNow", {140, -100}, {0.55f, 0.6f, 0.65f, 1});
  return root;
}

// The scores must come best first, since row k is simply labelled k + 1. The rows are a snapshot:
// later reports do not change an open board.
GameObject& GamesServiceScreen::buildLeaderboard(Engine& e, LocalGamesService& service,
                                                 const std::string& playerName,
                                                 const std::vector<int>& scores) {
  GameObject* body = nullptr;
  GameObject& root =
      frame(e, "GamesService_Leaderboard", service, Kind::Leaderboard, {720, 640}, body);
  label(e, "Title", *body, "Leaderboard", {0, 265}, {640, 70}, 48);
  if (scores.empty()) {
    label(e, "Empty", *body, "No scores yet.", {0, 40}, {600, 50}, 30);
  }
  for (size_t k = 0; k < scores.size(); ++k) {
    // Row 0 sits at 200 and row 9 at -160. The Close button's top edge is at -218, so an eleventh
    // row, reaching down to -219, would touch it.
    const float y = 200 - 40.0f * static_cast<float>(k);
    GameObject& row = node(e, "Row" + std::to_string(k), body, {0, y}, {620, 38});
    label(e, "Rank", row, std::to_string(k + 1) + ".", {-260, 0}, {80, 38}, 28);
    label(e, "Name", row, playerName, {-60, 0}, {300, 38}, 28, kInk, Text::Alignment::Left);
    label(e, "Score", row, std::to_string(scores[k]), {220, 0}, {160, 38}, 28, kInk,
          Text::Alignment::Right);
  }
  button(e, "Close", *body, root, "Close", "Close", {0, -260}, {0.1f, 0.55f, 0.8f, 1});
  return root;
}

// Lets one answer through. Both m_answered and service are settled before the call because the
// service destroys this screen in response, and onDestroy then calls answer(false); without the
// guard that refusal would follow an acceptance back to the service.
void GamesServiceScreen::answer(bool accepted) {
  if (m_answered) return;
  m_answered = true;
  if (LocalGamesService* s = service) {
    service = nullptr;
    s->answerSignIn(accepted);
  }
}

void GamesServiceScreen::SignIn() {
  // The operations are bound for both kinds of screen, so each checks that it is on the question.
  if (kind == Kind::SignIn) answer(true);
}

void GamesServiceScreen::NotNow() {
  if (kind == Kind::SignIn) answer(false);
}

void GamesServiceScreen::Close() {
  if (kind == Kind::SignIn) {
    // Closing the question counts as a refusal; the service destroys the object in answerSignIn,
    // so it is not destroyed here.
    answer(false);
  } else {
    engine().destroy(gameObject());
  }
}

void GamesServiceScreen::onDestroy() {
  // Has an effect only if no button was pressed first. A leaderboard owes the service no answer.
  if (kind == Kind::SignIn) answer(false);
}

void GamesServiceScreen::bindType([[maybe_unused]] engine::TypeBuilder<GamesServiceScreen>& t) {
  // These names are the strings that button() passes on, so a rename has to change both places.
  t.op("SignIn", &GamesServiceScreen::SignIn);
  t.op("NotNow", &GamesServiceScreen::NotNow);
  t.op("Close", &GamesServiceScreen::Close);
}

}  // namespace engine
