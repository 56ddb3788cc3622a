// The store as the game links it: SQLite only, so that the game does not load
// libpq and the Kerberos, LDAP and TLS libraries behind it. halvern-server links
// the PostgreSQL store (PostgresDb.cpp), whose definition takes this one's place.
#include "SqlDb.h"

namespace halvern {

[[gnu::weak]] std::unique_ptr<SqlDb> openPostgres(const std::string&, PgTimeouts, DbClock::time_point) {
    throw DbError("this program serves SQLite only; halvern-server serves PostgreSQL");
}

[[gnu::weak]] std::unique_ptr<ChangeListener> listenForChanges(const std::string&, PgTimeouts,
                                                               std::function<void()>) {
    throw DbError("this program serves SQLite only; halvern-server serves PostgreSQL");
}

}  // namespace halvern
