/*
 * Parses a text script into commands and plays them against the engine, driven by one call to
 * frame per engine frame. Loading is all or nothing: the first bad line empties the list, so run
 * can rely on what parseLine has checked. The fields path, text, number and timeout of a Command
 * change meaning with its op. run returns true when a command is over, whether it passed or
 * failed; a failure is carried by m_failed, which stops the loop in frame. Commands that last
 * several frames keep their place in m_phase and m_elapsed.
 */
#include "platform/playback/Script.h"

#include "platform/core/BoundedRead.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/ObjectPath.h"
#include "platform/core/Transform.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/LayoutAudit.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiSystem.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace engine {
namespace {

// A step longer than this is a typing slip, not a test: nobody waits a day for a check.
constexpr float kMaxSeconds = 86400;
// Far beyond any hand-written script; a device or a huge file is refused before it is read.
constexpr std::uint64_t kMaxScriptBytes = 1u << 20;

// A key as the keyboard backend reports it: the key itself plus the axis or button it drives.
struct KeyName {
  // In lower case, since keyByName lowers the script's word before comparing.
  const char* name;
  Key key;
  // Null when the key drives no axis; axisValue then has no use.
  const char* axis;
  float axisValue;
  const char* button;
};

// Several names may share a key ("return" and "enter") or an axis with opposite values ("a" and
// "d").
constexpr KeyName kKeys[] = {
    {"escape", Key::Escape, nullptr, 0, nullptr},
    {"space", Key::Space, nullptr, 0, "Jump"},
    {"return", Key::Return, nullptr, 0, nullptr},
    {"enter", Key::Return, nullptr, 0, nullptr},
    {"w", Key::W, "Vertical", 1, nullptr},
    {"s", Key::S, "Vertical", -1, nullptr},
    {"a", Key::A, "Horizontal", -1, nullptr},
    {"d", Key::D, "Horizontal", 1, nullptr},
    {"up", Key::Up, "Vertical", 1, nullptr},
    {"down", Key::Down, "Vertical", -1, nullptr},
    {"left", Key::Left, "Horizontal", -1, nullptr},
    {"right", Key::Right, "Horizontal", 1, nullptr},
    {"f11", Key::F11, nullptr, 0, nullptr},
    {"f12", Key::F12, nullptr, 0, nullptr},
    {"p", Key::P, nullptr, 0, nullptr},
    {"tab", Key::Tab, nullptr, 0, nullptr},
};

// Ignores case and returns null for an unknown name. The result points into the constant table, so
// it stays valid.
const KeyName* keyByName(std::string_view name) {
  std::string lower(name);
  // tolower is undefined for negative values, which a plain char outside ASCII may have; hence the
  // cast.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const KeyName& k : kKeys) {
    if (lower == k.name) return &k;
  }
  return nullptr;
}

// Returns a view of the same characters, so the result lives only as long as the text behind it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Splits off the next space-separated word.
std::string_view word(std::string_view& rest) {
  // rest is trimmed before and after the split, so an empty rest means that no word is left, which
  // noMore relies on. "click  a/b if shown" gives "click" and leaves "a/b if shown"; an empty rest
  // gives an empty word.
  rest = trim(rest);
  size_t end = 0;
  while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end]))) ++end;
  std::string_view w = rest.substr(0, end);
  rest = trim(rest.substr(end));
  return w;
}

// The whole word must be a number: "1.5s" fails because parsing stops at the s. from_chars accepts
// "inf" and "nan", so isfinite refuses them. out may have changed even when this returns false.
bool number(std::string_view s, float& out) {
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

// Stream formatting drops trailing zeros, so messages say 0.5 where std::to_string would say
// 0.500000.
std::string formatFloat(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

Result<void> ScriptRunner::load(const std::filesystem::path& file) {
  auto refuse = [&](const std::string& why) {
    m_commands.clear();
    return Result<void>::failure("script " + file.string() + ": " + why);
  };
  std::error_code ec;
  // Asked first so that a folder gets a plain message of its own.
  if (std::filesystem::is_directory(file, ec)) return refuse("is a folder, not a script file");
  Result<std::string> text = readBoundedFile(file, kMaxScriptBytes);
  if (!text) return refuse(text.error());
  return loadText(*text, file.string());
}

// Parses the whole text before anything runs, so a slip in the last line is reported at once and
// not after minutes of play. The runner can be loaded again with another script.
Result<void> ScriptRunner::loadText(std::string_view text, std::string label) {
  m_label = std::move(label);
  m_commands.clear();
  m_pc = 0;
  m_phase = 0;
  m_failed = false;
  m_started = false;
  m_failure.clear();
  // Editors write a byte-order mark and any of the three line ends; a script reads the same.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  int lineNo = 0;
  while (!text.empty()) {
    size_t end = text.find_first_of("\r\n");
    // Without a line end, end is npos and substr takes all that is left.
    std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
      text = {};
    } else {
      // "\r\n" counts as one line end, which keeps the numbers equal to an editor's: in "a\r\nb"
      // end is 1 and the next line starts at 3. A lone "\r" or "\n" is skipped by 1.
      size_t next =
          end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
      text.remove_prefix(next);
    }
    // Counted before blank lines and comments are skipped, so messages name the line as it stands
    // in the file.
    ++lineNo;
    line = trim(line);
    if (line.empty() || line.front() == '#') continue;
    Command c;
    std::string problem;
    if (!parseLine(line, lineNo, c, problem)) {
      m_commands.clear();
      return Result<void>::failure("script " + m_label + ":" + std::to_string(lineNo) + ": " +
                                   std::string(line) + ": " + problem);
    }
    m_commands.push_back(std::move(c));
  }
  // A script that checks nothing must not pass for a successful one.
  if (m_commands.empty()) {
    return Result<void>::failure("script " + m_label + ": no commands to run");
  }
  return {};
}

// Takes words off the front of rest one by one. On false, problem says what was expected, and
// loadText puts the label, line number and source in front of it.
bool ScriptRunner::parseLine(std::string_view line, int lineNo, Command& c,
                             std::string& problem) const {
  c.line = lineNo;
  c.source = std::string(line);
  std::string_view rest = line;
  std::string_view cmd = word(rest);
  // Zero is accepted. The range check comes after number has refused anything that is not finite.
  auto seconds = [&](std::string_view w, float& out) {
    if (!number(w, out) || out < 0) {
      problem = "expected seconds, found \"" + std::string(w) + "\"";
      return false;
    }
    if (out > kMaxSeconds) {
      problem = "expected at most " + formatFloat(kMaxSeconds) + " seconds (a day), found \"" +
                std::string(w) + "\"";
      return false;
    }
    return true;
  };
  // An object path; one that is malformed could never name anything.
  auto objectPath = [&] {
    c.path = std::string(word(rest));
    // The comma sets the message and then yields false as the result; the same form is used
    // throughout this method.
    if (c.path.empty()) return problem = "expected an object path", false;
    if (!ObjectPath(c.path).valid())
      return problem = "malformed object path \"" + c.path + "\"", false;
    return true;
  };
  // Refuses leftover words, so a misplaced argument is reported and not silently ignored.
  auto noMore = [&] {
    if (rest.empty()) return true;
    problem = "unexpected \"" + std::string(rest) + "\"";
    return false;
  };
  if (cmd == "wait") {
    c.op = Op::Wait;
    return seconds(word(rest), c.number) && noMore();
  }
  if (cmd == "click") {
    c.op = Op::Click;
    if (!objectPath()) return false;
    // Compared as one piece, so exactly one space must stand between the two words.
    if (rest == "if shown") {
      c.optional = true;
      return true;
    }
    return noMore();
  }
  if (cmd == "hold") {
    // number becomes the axis value and timeout the time it is held: "hold Horizontal -1 2" holds
    // -1 for 2 seconds.
    c.op = Op::Hold;
    c.path = std::string(word(rest));
    std::string_view v = word(rest);
    if (c.path.empty()) return problem = "expected an axis name", false;
    if (!number(v, c.number))
      return problem = "expected a value, found \"" + std::string(v) + "\"", false;
    return seconds(word(rest), c.timeout) && noMore();
  }
  if (cmd == "press") {
    c.op = Op::Press;
    c.path = std::string(word(rest));
    // Checked here so that run can use the lookup's result without a null test.
    if (!keyByName(c.path)) return problem = "unknown key \"" + c.path + "\"", false;
    return noMore();
  }
  if (cmd == "until") {
    c.op = Op::Until;
    if (!objectPath()) return false;
    std::string_view state = word(rest);
    if (state != "shown" && state != "hidden") {
      return problem = "expected shown or hidden, found \"" + std::string(state) + "\"", false;
    }
    c.wantShown = state == "shown";
    // Here timeout is the longest time to wait, after which the command fails.
    return seconds(word(rest), c.timeout) && noMore();
  }
  if (cmd == "expect") {
    std::string_view what = word(rest);
    if (what == "shown" || what == "hidden") {
      c.op = what == "shown" ? Op::ExpectShown : Op::ExpectHidden;
      return objectPath() && noMore();
    }
    if (what == "layout") {
      c.op = Op::ExpectLayout;
      // An optional label, which run puts in front of each problem it logs.
      c.text = std::string(rest);
      return true;
    }
    if (what == "key") {
      c.op = Op::ExpectKey;
      c.path = std::string(word(rest));
      // Kept as text because its form chooses the comparison: "3" is compared as an integer, "3.0"
      // as a float.
      c.text = std::string(word(rest));
      float v;
      if (c.path.empty() || !number(c.text, v))
        return problem = "expected a key and a number", false;
      if (c.text.find('.') == std::string::npos) {
        int i;
        auto [p, ec] = std::from_chars(c.text.data(), c.text.data() + c.text.size(), i);
        // Stricter than number: "1e3" is a number, but the integer parse stops at the e. Values
        // outside the range of int fail too, so std::stoi in run cannot throw.
        if (ec != std::errc() || p != c.text.data() + c.text.size()) {
          return problem = "expected an integer, found \"" + c.text + "\"", false;
        }
      }
      return noMore();
    }
    if (what == "text") {
      c.op = Op::ExpectText;
      if (!objectPath()) return false;
      // The rest of the line with its inner spaces kept. It may be empty, which expects an empty
      // text.
      c.text = std::string(rest);
      return true;
    }
    if (what == "near") {
      c.op = Op::ExpectNear;
      // path and text hold the two objects, number the largest distance allowed between them.
      c.path = std::string(word(rest));
      c.text = std::string(word(rest));
      if (c.path.empty() || c.text.empty()) return problem = "expected two object paths", false;
      if (!number(word(rest), c.number) || c.number < 0)
        return problem = "expected a distance in metres", false;
      return noMore();
    }
    problem = "expected shown, hidden, layout, key, text or near after expect";
    return false;
  }
  if (cmd == "report") {
    c.op = Op::ReportLayout;
    if (word(rest) != "layout") return problem = "expected layout after report", false;
    c.text = std::string(rest);
    return true;
  }
  if (cmd == "show" || cmd == "hide") {
    c.op = cmd == "show" ? Op::Show : Op::Hide;
    return objectPath() && noMore();
  }
  if (cmd == "screenshot") {
    c.op = Op::Screenshot;
    // Takes the whole rest, so a file name may contain spaces.
    c.path = std::string(rest);
    if (c.path.empty()) return problem = "expected a file name", false;
    return true;
  }
  if (cmd == "log") {
    c.op = Op::Log;
    c.text = std::string(rest);
    return true;
  }
  problem = "unknown command";
  return false;
}

// Runs commands until one needs more time, so a row of instant checks is done in a single frame.
// The first call passes 0, because that frame's time went by before the script began.
void ScriptRunner::frame(Engine& engine) {
  float dt = m_started ? engine.time().unscaledDeltaTime() : 0.0f;
  m_started = true;
  while (!m_failed && m_pc < m_commands.size()) {
    // A failed command also returns true; the loop then ends through m_failed.
    if (!run(engine, m_commands[m_pc], dt)) return;
    dt = 0;  // the step just taken belonged to the finished command
    ++m_pc;
    m_phase = 0;
    m_elapsed = 0;
  }
}

// Only records the failure. The caller must still return true from run, or the command would be
// called again.
void ScriptRunner::fail(const Command& c, const std::string& found) {
  m_failed = true;
  m_failure = "script " + m_label + ":" + std::to_string(c.line) + ": " + c.source + ": " + found;
}

GameObject* ScriptRunner::findAny(Engine& engine, std::string_view path) {
  return ObjectPath(path).findIn(engine.objects(), {.nameAnywhere = true});
}

// An active object without a RectTransform counts as shown wherever it is, even if no camera sees
// it. A UI object must also be on screen in the UI system's judgement.
bool ScriptRunner::isShown(Engine& engine, GameObject& object) {
  if (!object.activeInHierarchy()) return false;
  if (object.getComponent<RectTransform>()) return engine.ui().isShownOnScreen(object);
  return true;
}

// Returns false to be called again next frame with the same command, true when the command is
// over. dt is the time since the previous call.
bool ScriptRunner::run(Engine& engine, Command& c, float dt) {
  Input& input = engine.input();
  switch (c.op) {
    case Op::Wait:
      // The first call starts the clock without adding dt, since that time passed before the
      // command began. With steps of 0.02, "wait 0.05" sees 0, 0.02, 0.04 and 0.06 and ends on the
      // fourth call.
      if (m_phase == 0) {
        m_phase = 1;
      } else {
        m_elapsed += dt;
      }
      // The small margin absorbs rounding in the sum of many steps, which could otherwise cost one
      // frame more.
      return m_elapsed + 1e-5f >= c.number;

    case Op::Hold:
      if (m_phase == 0) {
        m_phase = 1;
        // Set once at the start and put back to 0 when the time is up; a hold of 0 seconds does
        // both in the same call.
        input.setAxis(c.path, c.number);
      } else {
        m_elapsed += dt;
      }
      if (m_elapsed + 1e-5f < c.timeout) return false;
      input.setAxis(c.path, 0);
      return true;

    case Op::Press: {
      const KeyName* k = keyByName(c.path);
      // Down in the first call and up in the second, so the engine gets a frame with the key held.
      // The key's axis and button follow it, as they would on a keyboard.
      bool down = m_phase == 0;
      input.setKey(k->key, down);
      if (k->axis) input.setAxis(k->axis, down ? k->axisValue : 0.0f);
      if (k->button) input.setButton(k->button, down);
      // False in the first call and true in the second, moving the phase on either way.
      return m_phase++ > 0;
    }

    case Op::Click: {
      // A click takes three calls: press, release, and one more frame before the next command
      // runs. All checks belong to the first call and go from coarse to fine, so the message names
      // the first obstacle.
      if (m_phase == 0) {
        GameObject* o = findAny(engine, c.path);
        // "if shown" forgives only a missing or hidden object; one that is shown but covered or
        // not interactable still fails.
        if (c.optional && (!o || !isShown(engine, *o))) return true;
        if (!o) return fail(c, "no object " + c.path), true;
        if (!o->activeInHierarchy()) return fail(c, c.path + " is hidden"), true;
        Button* b = o->getComponent<Button>();
        if (!b) return fail(c, c.path + " has no Button"), true;
        if (!b->interactable || !b->enabled())
          return fail(c, c.path + " is not interactable"), true;
        RectTransform* rt = o->getComponent<RectTransform>();
        if (!rt || !engine.ui().isShownOnScreen(*o))
          return fail(c, c.path + " is not on screen"), true;
        // Brings rectangles up to date before one is read, as an earlier command may have shown or
        // hidden something in this same frame.
        engine.ui().layout();
        Rect r = rt->screenRect();
        Vec2 centre{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
        GameObject* hit = engine.ui().widgetAt(centre);
        bool ours = false;
        // Walks up from the widget hit, so a hit on a child of the button, such as its label,
        // counts as the button. With no hit the loop does not run and the message says "nothing".
        for (Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent()) {
          if (&t->gameObject() == o) ours = true;
        }
        if (!ours) {
          return fail(c, c.path + " is covered by " +
                             (hit ? ObjectPath::of(*hit) : std::string("nothing"))),
                 true;
        }
        input.setPointer(centre, true);
        m_phase = 1;
        return false;
      }
      if (m_phase == 1) {
        // Releases at the position the device state holds, so that press and release do not become
        // a drag.
        input.setPointer(input.deviceState().pointer, false);
        m_phase = 2;
        return false;
      }
      return true;
    }

    case Op::Until: {
      GameObject* o = findAny(engine, c.path);
      // A missing object counts as hidden, so "until x hidden" also ends when x has been removed.
      bool shown = o && isShown(engine, *o);
      // Tested before the clock, so a state reached in the very last frame still passes.
      if (shown == c.wantShown) return true;
      if (m_phase == 0) {
        m_phase = 1;
      } else {
        m_elapsed += dt;
      }
      if (m_elapsed > c.timeout + 1e-5f) {
        std::string state =
            !o ? "there is no object " + c.path : c.path + (shown ? " is shown" : " is hidden");
        fail(c, state + " after " + formatFloat(c.timeout) + " s");
        return true;
      }
      return false;
    }

    case Op::ExpectLayout:
    case Op::ReportLayout: {
      std::vector<std::string> problems = auditLayout(engine);
      const std::string where = c.text.empty() ? "" : c.text + ": ";
      // Both forms log every problem; only expect turns them into a failure.
      for (const std::string& p : problems) Log::warning("layout: " + where + p);
      if (!problems.empty() && c.op == Op::ExpectLayout) {
        fail(c, std::to_string(problems.size()) + " layout problem" +
                    (problems.size() == 1 ? "" : "s") + ", the first: " + problems.front());
      }
      return true;
    }

    case Op::Show:
    case Op::Hide: {
      GameObject* o = findAny(engine, c.path);
      if (!o) return fail(c, "no object " + c.path), true;
      o->setActive(c.op == Op::Show);
      return true;
    }

    case Op::ExpectShown:
    case Op::ExpectHidden: {
      GameObject* o = findAny(engine, c.path);
      // Fails for "expect hidden" too, unlike until: a mistyped path must not pass as hidden.
      if (!o) return fail(c, "no object " + c.path), true;
      bool shown = isShown(engine, *o);
      if (shown != (c.op == Op::ExpectShown))
        fail(c, c.path + (shown ? " is shown" : " is hidden"));
      return true;
    }

    case Op::ExpectKey: {
      KeyValueStore& store = engine.store();
      if (c.text.find('.') != std::string::npos) {
        float want = 0;
        number(c.text, want);
        float got = store.getFloat(c.path);
        // The tolerance grows with the expected value but not below 1e-5: 1000.0 allows a
        // difference of 0.01, 0.5 allows 0.00001.
        if (std::abs(got - want) > 1e-5f * std::max(1.0f, std::abs(want))) {
          fail(c, c.path + " is " + formatFloat(got));
        }
      } else {
        int want = std::stoi(c.text);
        int got = store.getInt(c.path);
        if (got != want) {
          // Tells a key that was never stored from one with a wrong value.
          fail(c, c.path + " is " + (store.hasKey(c.path) ? std::to_string(got) : "not set"));
        }
      }
      return true;
    }

    case Op::ExpectText: {
      GameObject* o = findAny(engine, c.path);
      if (!o) return fail(c, "no object " + c.path), true;
      Text* t = o->getComponent<Text>();
      // Falls back to a Text below the object, so a script can name a button and check its label.
      if (!t) t = o->getComponentInChildren<Text>();
      if (!t) return fail(c, c.path + " has no Text"), true;
      if (t->text != c.text) fail(c, "text is \"" + t->text + "\"");
      return true;
    }

    case Op::ExpectNear: {
      GameObject* a = findAny(engine, c.path);
      GameObject* b = findAny(engine, c.text);
      if (!a || !b) return fail(c, "no object " + (a ? c.text : c.path)), true;
      Vec3 pa = a->transform().position(), pb = b->transform().position();
      float d = glm::length(pa - pb);
      // A distance equal to the limit passes.
      if (d > c.number) {
        fail(c, c.path + " is " + formatFloat(d) + " m from " + c.text + " (at " +
                    formatFloat(pa.x) + ", " + formatFloat(pa.y) + ", " + formatFloat(pa.z) + ")");
      }
      return true;
    }

    case Op::Screenshot: {
      // The reason used when no screenshot hook is set; a hook may replace it with its own.
      std::string why = "no renderer";
      // A forbidden file name fails the script, while a picture that cannot be taken is only
      // logged, so the same script also passes in a run without a renderer.
      if (m_hooks.forbidden && m_hooks.forbidden(c.path, why)) {
        fail(c, why);
        return true;
      }
      if (!m_hooks.screenshot || !m_hooks.screenshot(c.path, why)) {
        Log::warning("script " + m_label + ":" + std::to_string(c.line) +
                     ": screenshot skipped: " + why);
      }
      return true;
    }

    case Op::Log:
      Log::info(c.text);
      return true;
  }
  // Every case above returns, so this is reached only by an op without a case; true lets the
  // script move on.
  return true;
}

}  // namespace engine
