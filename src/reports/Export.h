#pragma once
#include <QString>

namespace trellant {

struct ResultSet;

// The command line's renderings of a view.
QString ToCsv(const ResultSet &rs);   // RFC 4180: CRLF line ends, fields quoted when needed
QString ToJson(const ResultSet &rs);  // an array of objects keyed by column name
QString ToText(const ResultSet &rs);  // aligned columns under a title line

} // namespace trellant
