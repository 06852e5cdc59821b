#pragma once
// File names as the disk has them. On Unix a name is bytes, usually but not
// always UTF-8: a tree copied from an old system can hold Latin-1 names.
// QFile::decodeName turns every such byte into U+FFFD, and the file can no
// longer be opened by that name. Here each byte that is not part of valid
// UTF-8 becomes a lone surrogate U+DC80..U+DCFF instead, and encoding gives
// the exact bytes back, so a listed file is always the file on disk.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace trellant {

// Bytes to text: UTF-8 where valid, each other byte b as U+DC00 + b.
QString DecodePath(QByteArrayView bytes);

// Text to bytes, the exact inverse of DecodePath. A lone surrogate that
// stands for no byte (it cannot come from DecodePath) becomes U+FFFD.
QByteArray EncodePath(QStringView path);

// True when `text` carries bytes that are not UTF-8.
bool HasUndecodableBytes(QStringView text);

// The name to store for a decoded name: unchanged when it was UTF-8;
// otherwise its bytes read as Latin-1, the rule names read from source
// lines follow, so it is readable and the same file gives the same name.
QString StoredName(const QString &decoded);

// Whether `path` is a directory (links followed), looked up by its exact bytes.
bool PathIsDirectory(const QString &path);

} // namespace trellant
