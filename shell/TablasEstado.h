#pragma once

#include "runtime/db.h"

// The tables that carry a message safely across a kill: the accepted parts of long outbox
// messages and the exchange files stored but not yet removed. A database of an older version
// passes the probe without them, so they are made on first use as well as by the upgrade.
// Throws db::Error when they are missing and cannot be made.
void AsegurarTablasEstado(db::Connection &c);
