/*
 * Declares the visibility service as a set of reactive flags, each pair written by one check
 * method. Callers trigger the checks and read or observe the flags through the accessors. _context
 * ties running checks to the object's lifetime.
 */
#pragma once

#include "app/app_services.h"

#include <QObject>

namespace kestrine {

// The remote switches of the export targets and the tournament service, read from the documents
// config/<id>. Every flag is off until its first successful read and goes off again when a read
// fails. Never delays its caller beyond four seconds per switch.
class FirestoreIntegrationVisibility final : public IntegrationVisibilityService
{
public:
    // The upper bound on each check, passed to withinTimeLimit.
    static constexpr std::chrono::seconds kCheckLimit{4};

    QCoro::Task<> checkArmyAssistConfig() override;
    QCoro::Task<> checkWar40kConfig() override;
    QCoro::Task<> checkAuspexArrayConfig() override;
    QCoro::Task<> checkAdeptusMinimusConfig() override;
    QCoro::Task<> checkDaimonUnitCrunchConfig() override;
    // Not overrides. In the shown code they are called only from refreshExportVisibility.
    QCoro::Task<> checkGameDatacardsConfig();
    QCoro::Task<> checkFindMyListConfig();
    QCoro::Task<> checkQuillbrookConfig() override;
    QCoro::Task<> checkOrbitDeskConfig() override;
    QCoro::Task<> refreshExportVisibility() override;

    // Returns references, so callers read and observe the live flag rather than a snapshot.
    Rx<bool> &armyAssistVisible() { return _armyAssistVisible; }
    Rx<bool> &war40kVisible() { return _war40kVisible; }
    Rx<bool> &auspexArrayVisible() { return _auspexArrayVisible; }
    Rx<bool> &adeptusMinimusVisible() { return _adeptusMinimusVisible; }
    Rx<bool> &daimonUnitCrunchVisible() { return _daimonUnitCrunchVisible; }
    Rx<bool> &quillbrookVisible() override { return _quillbrookVisible; }
    Rx<bool> &orbitDeskVisible() { return _orbitDeskVisible; }
    Rx<bool> &gameDatacardsVisible() { return _gameDatacardsVisible; }
    Rx<bool> &findMyListVisible() { return _findMyListVisible; }
    Rx<bool> &armyAssistEleventh() { return _armyAssistEleventh; }
    Rx<bool> &war40kEleventh() { return _war40kEleventh; }
    Rx<bool> &auspexArrayEleventh() { return _auspexArrayEleventh; }
    Rx<bool> &adeptusMinimusEleventh() { return _adeptusMinimusEleventh; }
    Rx<bool> &daimonUnitCrunchEleventh() { return _daimonUnitCrunchEleventh; }
    Rx<bool> &gameDatacardsEleventh() { return _gameDatacardsEleventh; }
    Rx<bool> &findMyListEleventh() { return _findMyListEleventh; }

private:
    // Shared worker for every check. eleventh may be null; visible must not be.
    QCoro::Task<> checkIntegrationConfig(Rx<bool> *visible, QString id, QString label,
                                         Rx<bool> *eleventh);

    Rx<bool> _armyAssistVisible{false};
    Rx<bool> _war40kVisible{false};
    Rx<bool> _auspexArrayVisible{false};
    Rx<bool> _adeptusMinimusVisible{false};
    Rx<bool> _daimonUnitCrunchVisible{false};
    Rx<bool> _quillbrookVisible{false};
    Rx<bool> _orbitDeskVisible{false};
    Rx<bool> _gameDatacardsVisible{false};
    Rx<bool> _findMyListVisible{false};
    // The 11th flags. Quillbrook and Orbit Desk have no such flag.
    Rx<bool> _armyAssistEleventh{false};
    Rx<bool> _war40kEleventh{false};
    Rx<bool> _auspexArrayEleventh{false};
    Rx<bool> _adeptusMinimusEleventh{false};
    Rx<bool> _daimonUnitCrunchEleventh{false};
    Rx<bool> _gameDatacardsEleventh{false};
    Rx<bool> _findMyListEleventh{false};
    // The time-limit context and the lifetime marker watched through QPointer by checks still
    // running.
    QObject _context;
};

} // namespace kestrine
