#pragma once
// Where the text of an included copybook comes from: files found through
// the copybook catalogue (with a cache and texts shared between threads),
// or texts held in memory.
#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "analysis/LineReader.h"
#include "analysis/cobol/SourceTokenizer.h"

namespace trellant {

// Where the text of an included copybook comes from. A copybook nested in
// another is asked for while the outer one is still being read, so an
// implementation must not share one open reader between the two.
class CopybookSource {
public:
    enum class Result {
        Read,
        NotFound, // not in the catalogue: the include is recorded, nothing is read
        Unreadable, // listed, but gone or unreadable; `error` names the file and why
    };
    virtual ~CopybookSource() = default;
    // Hands every line of the copybook named `name` (upper case, as
    // written in the COPY statement) to `into`.
    virtual Result read(const QString &name, LineSink &into, QString &error) = 0;
};

// Copybook texts that one thread reads anyway and the statement reading of
// any thread includes: each line cut after column 72 and ended by LF, as
// CatalogueCopybooks::AppendLine makes them, kept up to maxBytes in all.
// Safe for any number of threads.
class SharedCopybookTexts {
public:
    explicit SharedCopybookTexts(std::size_t maxBytes) : m_maxBytes(maxBytes) { }
    // Keeps `text` under `name` (upper case) while the bound allows.
    bool keep(const QString &name, QByteArray text);
    // The text kept under `name`, or a null QByteArray.
    QByteArray find(const QString &name) const;
    std::size_t bytes() const;
    std::size_t maxBytes() const { return m_maxBytes; }

private:
    // Every include of every program asks, from every reading thread, and
    // only the copybooks' own reading keeps: the askers share the lock.
    mutable std::shared_mutex m_mutex;
    QHash<QString, QByteArray> m_texts;
    std::size_t m_bytes = 0;
    const std::size_t m_maxBytes;
};

// Copybooks on disk, found by name in a catalogue of upper-case member name
// -> path (the names the copybook catalogue stores), read with LineReader
// (one per nesting depth, kept for the next copybook at that depth).
//
// A copybook is included by many programs, so what the reading needs of it
// (each line up to column 72) is kept in memory after the first read, up to
// `cacheBytes` in all; the copybooks least recently read go first when it
// is full, and a copybook of more than a sixteenth of it is read from disk
// each time. A file changed on disk during the life of the object is seen
// as it was when first read. Not for two threads at once.
class CatalogueCopybooks final : public CopybookSource {
public:
    static constexpr std::size_t kDefaultCacheBytes = std::size_t(32) << 20;

    // `shared`, when given, is asked first; it is not owned.
    explicit CatalogueCopybooks(QHash<QString, QString> nameToPath, std::size_t cacheBytes = kDefaultCacheBytes,
                                const SharedCopybookTexts *shared = nullptr);
    ~CatalogueCopybooks() override;
    Result read(const QString &name, LineSink &into, QString &error) override;

    // Keeps the text of a catalogued copybook that the caller reads anyway
    // (the rebuild reads every copybook in its catalogue phase), so that the
    // programs that include it need not read it from disk: AppendLine each
    // line of the file to a text, then keep it under the copybook's name.
    static void AppendLine(QByteArray &text, std::string_view line);
    void keep(const QString &name, QByteArray text);

    // A flag another thread may raise to end the read of a copybook in
    // hand between two chunks (LineReader::setStopFlag); not owned.
    void setStopFlag(const std::atomic<bool> *stop) { m_stop = stop; }

    // Bytes held and copybooks read from disk, for tests and benchmarks.
    std::size_t cachedBytes() const { return m_cachedBytes; }
    qint64 diskReads() const { return m_diskReads; }

private:
    struct Cached {
        QByteArray text; // the lines, each cut after column 72 and ended by LF
        std::list<QString>::iterator use;
    };
    void remember(const QString &name, QByteArray text);

    QHash<QString, QString> m_paths;
    const SharedCopybookTexts *m_shared;
    const std::atomic<bool> *m_stop = nullptr;
    std::vector<std::unique_ptr<LineReader>> m_readers;
    std::size_t m_depth = 0;
    std::size_t m_cacheBytes;
    std::size_t m_cachedBytes = 0;
    QHash<QString, Cached> m_cache;
    std::list<QString> m_uses; // most recently read first
    qint64 m_diskReads = 0;
};

// Copybooks held in memory as name (upper case) -> bytes.
class TextCopybooks final : public CopybookSource {
public:
    explicit TextCopybooks(QHash<QString, QByteArray> nameToText) : m_texts(std::move(nameToText)) { }
    Result read(const QString &name, LineSink &into, QString &error) override;

private:
    QHash<QString, QByteArray> m_texts;
};

} // namespace trellant
