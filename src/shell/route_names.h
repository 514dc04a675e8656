/*
 * Defines every route name as an inline constant in one namespace, so each name is a single
 * QString object shared by all translation units, and screens, navigators and the navigation
 * service compare the same text. Each name is a path that starts with a slash. Names are matched
 * as whole strings, so a route is found only when its text is identical, and two names that differ
 * by one character are unrelated routes.
 */
#pragma once

#include <QString>

// The route names of the application. Screens open each other by these names.
namespace kestrine::routes {

// The navigation service gives no nested navigator id for this name, so it is treated as outside
// the tab shell.
inline const QString home = QStringLiteral("/");
// A separate route from home; the two share no handling through their text.
inline const QString homeScreen = QStringLiteral("/home");
inline const QString buildRoot = QStringLiteral("/build-root");
inline const QString settings = QStringLiteral("/settings");
inline const QString about = QStringLiteral("/about");
inline const QString createRoster = QStringLiteral("/create-roster");
// offAndToNamed empties the navigator and then pushes this name, with the roster as arguments.
inline const QString editRoster = QStringLiteral("/edit-roster");
inline const QString viewRoster = QStringLiteral("/view-roster");
inline const QString editSelection = QStringLiteral("/edit-selection");
inline const QString gameScoreboard = QStringLiteral("/game-scoreboard");
inline const QString gameTracking = QStringLiteral("/game-tracking");
inline const QString matchHistory = QStringLiteral("/match-history");
inline const QString matchStats = QStringLiteral("/match-stats");
// Differs from teamPairing by one letter only; the two are distinct routes.
inline const QString teamPairings = QStringLiteral("/team-pairings");
inline const QString teamPairing = QStringLiteral("/team-pairing");
inline const QString teamEventStats = QStringLiteral("/team-event-stats");
inline const QString qvMatch = QStringLiteral("/qv-match");
inline const QString qvMatchStats = QStringLiteral("/qv-match-stats");
inline const QString qvCalculator = QStringLiteral("/qv-calculator");
inline const QString mathhammer = QStringLiteral("/mathhammer");
inline const QString hobbyProgress = QStringLiteral("/hobby-progress");
inline const QString hobbySummary = QStringLiteral("/hobby-summary");
inline const QString hobbyStages = QStringLiteral("/hobby-stages");
inline const QString homebrew = QStringLiteral("/homebrew");
inline const QString homebrewPack = QStringLiteral("/homebrew-pack");
inline const QString homebrewUnit = QStringLiteral("/homebrew-unit");
inline const QString homebrewModel = QStringLiteral("/homebrew-model");
inline const QString homebrewDetachment = QStringLiteral("/homebrew-detachment");
inline const QString homebrewEnhancement = QStringLiteral("/homebrew-enhancement");
inline const QString reference = QStringLiteral("/reference");
inline const QString referenceCoreRules = QStringLiteral("/reference-core-rules");
inline const QString referenceMissions = QStringLiteral("/reference-missions");
inline const QString referenceSecondaryMissions = QStringLiteral("/reference-secondary-missions");
inline const QString referenceChapterApproved = QStringLiteral("/reference-chapter-approved");
inline const QString referenceFaction = QStringLiteral("/reference-faction");
inline const QString referenceDetachment = QStringLiteral("/reference-detachment");
inline const QString referenceUnit = QStringLiteral("/reference-unit");
inline const QString ownProfile = QStringLiteral("/own-profile");
inline const QString profile = QStringLiteral("/profile");
inline const QString publicProfileView = QStringLiteral("/public-profile-view");
inline const QString postDetail = QStringLiteral("/post-detail");

} // namespace kestrine::routes
