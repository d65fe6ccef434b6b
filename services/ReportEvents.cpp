/*
 * Turns scene button presses into calls of AnalyticsReporter::EventReport, each naming a screen
 * and an event, and all but PlayClicked adding the level number as text. LevelClicked is the one
 * operation that sets levelNo; the gameplay reports send whatever the field holds at that moment.
 * A gameplay report therefore names the right level only if LevelClicked ran earlier on the same
 * instance or the field was set in some other way.
 */
#include "services/ReportEvents.h"

#include "services/AnalyticsReporter.h"

#include <string>

void ReportEvents::bindType(engine::TypeBuilder<ReportEvents>& t) {
  using R = ReportEvents;
  // Being bound, the level can be preset by a scene; with neither a preset nor a LevelClicked the
  // reports send "0".
  t.field("levelNo", &R::levelNo);
  t.op("PlayClicked", &R::PlayClicked);
  t.op<int>("LevelClicked", &R::LevelClicked);
  t.op("PauseClicked", &R::PauseClicked);
  t.op("ResumeClicked", &R::ResumeClicked);
  t.op("Levelfailed", &R::Levelfailed);
  t.op("LevelCleared", &R::LevelCleared);
  t.op("GameplayStarted", &R::GameplayStarted);
  t.op("GameQuited", &R::GameQuited);
}

void ReportEvents::PlayClicked() {
  AnalyticsReporter::EventReport(analyticsScenes::MainMenu, analyticsGameEvents::PlayButtonClicked);
}

void ReportEvents::LevelClicked(int levelNoSelected) {
  // Stored before the report, whose text is built from the field: LevelClicked(7) sends "7", and
  // so does a later PauseClicked.
  levelNo = levelNoSelected;
  AnalyticsReporter::EventReport(analyticsScenes::LevelsSelection,
                                 analyticsGameEvents::LevelsSelected, std::to_string(levelNo));
}

void ReportEvents::PauseClicked() {
  AnalyticsReporter::EventReport(analyticsScenes::GamePlay, analyticsGameEvents::PauseClicked,
                                 std::to_string(levelNo));
}

void ReportEvents::ResumeClicked() {
  AnalyticsReporter::EventReport(analyticsScenes::GamePlay, analyticsGameEvents::ResumedFromPause,
                                 std::to_string(levelNo));
}

void ReportEvents::Levelfailed() {
  AnalyticsReporter::EventReport(analyticsScenes::GamePlay, analyticsGameEvents::LevelFailed,
                                 std::to_string(levelNo));
}

void ReportEvents::LevelCleared() {
  AnalyticsReporter::EventReport(analyticsScenes::GamePlay, analyticsGameEvents::LevelCompleted,
                                 std::to_string(levelNo));
}

void ReportEvents::GameplayStarted() {
  AnalyticsReporter::EventReport(analyticsScenes::GamePlay,
                                 analyticsGameEvents::GamePlayStartWithLevel,
                                 std::to_string(levelNo));
}

void ReportEvents::GameQuited() {
  AnalyticsReporter::EventReport(analyticsScenes::GamePlay, analyticsGameEvents::QuitedGame,
                                 std::to_string(levelNo));
}
