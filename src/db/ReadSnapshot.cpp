#include "db/ReadSnapshot.h"

#include "db/Database.h"

namespace trellant {

ReadSnapshot::ReadSnapshot(Database &db) : m_db(db)
{
    m_db.beginReadSnapshot();
    m_open = true;
}

ReadSnapshot::~ReadSnapshot()
{
    if (m_open)
        m_db.abandonReadSnapshot();
}

void ReadSnapshot::end()
{
    if (!m_open)
        return;
    m_open = false;
    m_db.endReadSnapshot();
}

} // namespace trellant
