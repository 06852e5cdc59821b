#pragma once

namespace trellant {

class Database;

// One consistent read of the cross-reference: the rebuild record and every
// row read while a ReadSnapshot lives come from the same moment, so a
// rebuild that commits meanwhile is seen whole or not at all, never in part.
// On PostgreSQL it is a REPEATABLE READ READ ONLY transaction (a snapshot:
// a rebuild commits beside it, and the reader goes on seeing the tables as
// they were); on SQLite an explicit read transaction, whose first read
// takes the file's shared lock and keeps it until the end, so that a
// rebuild's commit waits for the reader. Take it after connecting and
// before the first read; end() ends it (the destructor too, quietly).
// Other protocols read as before.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Database &db);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;

    // Ends the read; throws an Error when the database refuses.
    void end();

private:
    Database &m_db;
    bool m_open = false;
};

} // namespace trellant
