#pragma once

#include <QObject>

// Notices that the core raises and the windows answer, so that rules never reach into windows.
class AppEvents : public QObject
{
    Q_OBJECT
public:
    static AppEvents &instance();

Q_SIGNALS:
    // An account was added, changed, deleted, checked or made principal, or a batch updated it.
    // The send window reloads its account list when it is the active child.
    void accountsChanged();
    // Rows were queued into, changed in or removed from the outbox.
    void outboxChanged();
    // Rows were added to the sent history: a batch's reply applied, or messages no batch can
    // post recorded there.
    void historyChanged();
    // The sending switch was turned on (true) or off (false).
    void sendingSwitched(bool activo);
    // An import stored its lines and has ended: the outbox, the contacts and the lists may hold
    // more. The windows that show them list them again.
    void importStored();
    // Programmed sends were added, changed, deleted or queued by a run (their last and next
    // runs moved): the windows that list them list them again.
    void programadosChanged();
    // The shared connection was reopened on another file.
    void databaseReopened();
    // A send cycle started (true) or ended (false), whoever started it.
    void sendCycleChanged(bool running);
};
