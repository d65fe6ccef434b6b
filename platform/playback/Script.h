#pragma once

#include "platform/core/Result.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Engine;
class GameObject;

// A scripted run: one command a line, driving input and checking what the player would see.
//
//   wait SECONDS                  let time pass (real seconds, so it runs through a pause)
//   click OBJECT-PATH             press and release the pointer at the centre of a shown button
//   click OBJECT-PATH if shown    the same when it is shown; nothing otherwise
//   hold AXIS VALUE SECONDS       hold a device axis, then let it go
//   press KEY                     hold a key for one frame (escape, space, return, w, up, ...)
//   until OBJECT-PATH shown|hidden TIMEOUT
//   expect shown|hidden OBJECT-PATH
//   expect layout [WHERE]         nothing covers a button, all sits in the safe area, texts fit
//                                 their boxes, dialogs do not show through (LayoutAudit)
//   report layout [WHERE]         logs the same findings as "layout: ..." and goes on
//   show|hide OBJECT-PATH         shows or hides an object directly, for a panel play cannot
//                                 reach in a script
//   expect key KEY VALUE          stored int, or float when VALUE has a dot
//   expect text OBJECT-PATH TEXT  the rest of the line
//   expect near OBJECT-PATH OBJECT-PATH METRES   the two objects' positions are that close
//   screenshot FILE
//   log TEXT
//
// The runner drives the engine's device input directly, so no other input source may be set.
// A failed step stops the script with "script FILE:LINE: <command>: <what was found>".
class ScriptRunner {
 public:
  struct Hooks {
    // Saves a picture of the next drawn frame; false with a reason when it cannot.
    std::function<bool(const std::filesystem::path&, std::string&)> screenshot;
    // True with the reason when the file must never be written; the step then fails.
    std::function<bool(const std::filesystem::path&, std::string&)> forbidden;
  };

  // Fails (the message in the format of failures) for an unreadable file or a bad line.
  Result<void> load(const std::filesystem::path& file);
  Result<void> loadText(std::string_view text, std::string label);
  void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

  // Call before every engine step: judges the step just taken, runs the commands that need no
  // time and sets the input of the coming frame. Call it once more after the last step.
  void frame(Engine& engine);

  bool finished() const { return m_failed || m_pc >= m_commands.size(); }
  bool failed() const { return m_failed; }
  const std::string& failure() const { return m_failure; }

  // An object by path as ObjectPath reads it, or by a lone name at any depth, shown or hidden;
  // nullptr when there is none.
  static GameObject* findAny(Engine& engine, std::string_view path);
  // Active in the hierarchy and, for an interface object, on screen under an enabled canvas.
  static bool isShown(Engine& engine, GameObject& object);

 private:
  enum class Op {
    Wait,
    Click,
    Hold,
    Press,
    Until,
    ExpectShown,
    ExpectHidden,
    ExpectLayout,
    ReportLayout,
    Show,
    Hide,
    ExpectKey,
    ExpectText,
    ExpectNear,
    Screenshot,
    Log
  };
  struct Command {
    Op op;
    int line = 0;
    std::string source;  // the line as written, for messages
    std::string path;    // object path, axis name, key name, file
    std::string text;    // expected text, log text, expected key value, second object path
    float number = 0;    // seconds, axis value
    float timeout = 0;
    bool wantShown = true;
    bool optional = false;  // click only what is shown
  };

  bool parseLine(std::string_view line, int number, Command& out, std::string& problem) const;
  // True when the command is complete; false when it needs another frame.
  bool run(Engine& engine, Command& c, float dt);
  void fail(const Command& c, const std::string& found);

  std::string m_label;
  std::vector<Command> m_commands;
  Hooks m_hooks;
  size_t m_pc = 0;
  int m_phase = 0;
  float m_elapsed = 0;
  bool m_started = false;
  bool m_failed = false;
  std::string m_failure;
};

}  // namespace engine
