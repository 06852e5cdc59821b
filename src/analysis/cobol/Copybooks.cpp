#include "analysis/cobol/Copybooks.h"

#include <algorithm>

namespace trellant {

namespace {
using sv = std::string_view;
} // namespace

bool SharedCopybookTexts::keep(const QString &name, QByteArray text)
{
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    if (m_texts.contains(name) || m_bytes + std::size_t(text.size()) > m_maxBytes)
        return false;
    m_bytes += std::size_t(text.size());
    m_texts.insert(name, std::move(text));
    return true;
}

QByteArray SharedCopybookTexts::find(const QString &name) const
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    return m_texts.value(name);
}

std::size_t SharedCopybookTexts::bytes() const
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    return m_bytes;
}

CatalogueCopybooks::CatalogueCopybooks(QHash<QString, QString> nameToPath, std::size_t cacheBytes,
                                       const SharedCopybookTexts *shared)
    : m_paths(std::move(nameToPath)), m_shared(shared), m_cacheBytes(cacheBytes)
{
}

CatalogueCopybooks::~CatalogueCopybooks() = default;

CopybookSource::Result CatalogueCopybooks::read(const QString &name, LineSink &into, QString &error)
{
    const auto path = m_paths.constFind(name);
    if (path == m_paths.constEnd())
        return Result::NotFound;
    if (m_shared) {
        const QByteArray text = m_shared->find(name);
        if (!text.isNull()) {
            ForEachLineOfText(sv(text.constData(), std::size_t(text.size())), [&into](sv line) { into.addLine(line); });
            return Result::Read;
        }
    }
    if (const auto hit = m_cache.find(name); hit != m_cache.end()) {
        m_uses.splice(m_uses.begin(), m_uses, hit->use);
        // A copy that shares the bytes: a copybook nested in this one may
        // push this one out of the cache while its lines are being read.
        const QByteArray text = hit->text;
        ForEachLineOfText(sv(text.constData(), std::size_t(text.size())), [&into](sv line) { into.addLine(line); });
        return Result::Read;
    }

    ++m_diskReads;
    if (m_readers.size() <= m_depth) {
        m_readers.push_back(std::make_unique<LineReader>(std::size_t(1) << 16));
        m_readers.back()->setStopFlag(m_stop);
    }
    LineReader &reader = *m_readers[m_depth];
    struct Depth {
        std::size_t &d;
        explicit Depth(std::size_t &depth) : d(depth) { ++d; }
        ~Depth() { --d; }
    } depth(m_depth);
    const std::size_t keepLimit = m_cacheBytes / 16;
    QByteArray keep;
    bool keeping = keepLimit > 0;
    const LineReader::Status status = reader.forEachLine(*path, [&](sv line) {
        if (keeping) {
            AppendLine(keep, line);
            if (std::size_t(keep.size()) > keepLimit) {
                keeping = false;
                keep = QByteArray();
            }
        }
        into.addLine(line);
        return true;
    });
    switch (status) {
    case LineReader::Status::Done:
        if (keeping)
            remember(name, std::move(keep));
        return Result::Read;
    case LineReader::Status::NotFound:
        error = QStringLiteral("Cannot find the copybook file %1").arg(*path);
        return Result::Unreadable;
    case LineReader::Status::Unreadable: error = reader.error(); return Result::Unreadable;
    }
    return Result::Unreadable;
}

void CatalogueCopybooks::AppendLine(QByteArray &text, sv line)
{
    const sv cut = line.substr(0, std::min(line.size(), kCobolTextEnd));
    text.append(cut.data(), qsizetype(cut.size()));
    text.append('\n');
}

void CatalogueCopybooks::keep(const QString &name, QByteArray text)
{
    if (m_paths.contains(name) && std::size_t(text.size()) <= m_cacheBytes / 16)
        remember(name, std::move(text));
}

void CatalogueCopybooks::remember(const QString &name, QByteArray text)
{
    // A nested copybook read in the meantime may have been kept already.
    if (m_cache.contains(name))
        return;
    m_cachedBytes += std::size_t(text.size());
    m_uses.push_front(name);
    m_cache.insert(name, Cached {std::move(text), m_uses.begin()});
    while (m_cachedBytes > m_cacheBytes && !m_uses.empty()) {
        const auto old = m_cache.find(m_uses.back());
        m_cachedBytes -= std::size_t(old->text.size());
        m_cache.erase(old);
        m_uses.pop_back();
    }
}

CopybookSource::Result TextCopybooks::read(const QString &name, LineSink &into, QString & /*error*/)
{
    const auto it = m_texts.constFind(name);
    if (it == m_texts.constEnd())
        return Result::NotFound;
    // A copy, so that the text stays alive whatever `into` does.
    const QByteArray text = *it;
    ForEachLineOfText(sv(text.constData(), std::size_t(text.size())), [&into](sv line) { into.addLine(line); });
    return Result::Read;
}

} // namespace trellant
