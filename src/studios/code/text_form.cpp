#include "common/record_text.h"
#include "studios/code/text_form.h"

#include <QHash>
#include <QStringDecoder>

#include <array>

namespace vesk {

namespace {

QLatin1StringView endText(TextForm::End end)
{
    switch (end) {
    case TextForm::End::none: return {};
    case TextForm::End::lf: return QLatin1StringView("\n");
    case TextForm::End::crlf: return QLatin1StringView("\r\n");
    case TextForm::End::cr: return QLatin1StringView("\r");
    }
    return {};
}

} // namespace

std::optional<TextForm> TextForm::decode(const QByteArray& bytes)
{
    // The mark is kept by the decoder so that it is taken off here exactly once.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString raw = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    TextForm form;
    if (bytes.startsWith("\xEF\xBB\xBF") && raw.startsWith(QChar(0xFEFF))) {
        form.m_bom = true;
        raw.remove(0, 1);
    }
    std::array<int, 4> counts {};
    End first = End::none;
    form.m_text.reserve(raw.size());
    qsizetype lineStart = 0;
    const auto endLine = [&](End end) {
        form.m_lines.push_back(form.m_text.sliced(lineStart));
        form.m_ends.push_back(end);
        form.m_text += QLatin1Char('\n');
        lineStart = form.m_text.size();
        ++counts[std::size_t(end)];
        if (first == End::none)
            first = end;
    };
    const QChar* c = raw.constData();
    const QChar* const e = c + raw.size();
    const QChar* run = c;  // the characters since the last line end, not yet copied
    for (; c != e; ++c) {
        if (*c != QLatin1Char('\n') && *c != QLatin1Char('\r'))
            continue;
        form.m_text.append(run, c - run);
        if (*c == QLatin1Char('\n')) {
            endLine(End::lf);
        } else if (c + 1 != e && c[1] == QLatin1Char('\n')) {
            endLine(End::crlf);
            ++c;
        } else {
            endLine(End::cr);
        }
        run = c + 1;
    }
    form.m_text.append(run, e - run);
    form.m_lines.push_back(form.m_text.sliced(lineStart));
    form.m_ends.push_back(End::none);

    int kinds = 0;
    int most = 0;
    for (End end : {End::lf, End::crlf, End::cr}) {
        const int n = counts[std::size_t(end)];
        kinds += n > 0;
        if (n > most || (n == most && n > 0 && end == first)) {
            most = n;
            form.m_usual = end;
        }
    }
    form.m_mixed = kinds > 1;
    return form;
}

QByteArray TextForm::encode(const QString& text) const
{
    QString out;
    if (m_bom)
        out += QChar(0xFEFF);
    if (!m_mixed) {
        if (m_usual == End::lf) {
            out += text;
        } else {
            QString lines = text;
            out += lines.replace(QLatin1Char('\n'), endText(m_usual));
        }
        return out.toUtf8();
    }

    // Mixed ends: the lines the edit left alone keep theirs. The lines before the first and
    // after the last difference are the same lines; between them a line that is still there
    // unchanged, in the same order, keeps its end too. Between two such lines, the changed
    // lines take the ends of the old lines there one for one (a line typed into keeps its
    // end); lines beyond those take the usual end.
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qsizetype oldCount = m_lines.size();
    const qsizetype newCount = lines.size();
    std::vector<End> ends(std::size_t(newCount), m_usual);
    qsizetype head = 0;
    while (head < oldCount && head < newCount && lines[head] == m_lines[head]) {
        ends[std::size_t(head)] = m_ends[std::size_t(head)];
        ++head;
    }
    qsizetype tail = 0;
    while (tail < oldCount - head && tail < newCount - head && lines[newCount - 1 - tail] == m_lines[oldCount - 1 - tail]) {
        ends[std::size_t(newCount - 1 - tail)] = m_ends[std::size_t(oldCount - 1 - tail)];
        ++tail;
    }
    QHash<QString, std::vector<qsizetype>> where;  // the old middle lines by their text, in order
    for (qsizetype i = head; i < oldCount - tail; ++i)
        where[m_lines[i]].push_back(i);
    QHash<QString, std::size_t> used;
    // The kept lines as (new line, old line), between the two ends of the changed stretch.
    std::vector<std::pair<qsizetype, qsizetype>> kept {{head - 1, head - 1}};
    for (qsizetype i = head; i < newCount - tail; ++i) {
        const auto it = where.constFind(lines[i]);
        if (it == where.cend())
            continue;
        std::size_t& next = used[lines[i]];
        while (next < it->size() && (*it)[next] <= kept.back().second)
            ++next;
        if (next == it->size())
            continue;
        kept.emplace_back(i, (*it)[next++]);
    }
    kept.emplace_back(newCount - tail, oldCount - tail);
    for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
        const auto [newAt, oldAt] = kept[k];
        if (k > 0)
            ends[std::size_t(newAt)] = m_ends[std::size_t(oldAt)];
        for (qsizetype n = newAt + 1, o = oldAt + 1; n < kept[k + 1].first && o < kept[k + 1].second; ++n, ++o)
            ends[std::size_t(n)] = m_ends[std::size_t(o)];
    }
    for (qsizetype i = 0; i < newCount; ++i) {
        out += lines[i];
        if (i + 1 < newCount)
            out += endText(ends[std::size_t(i)] == End::none ? m_usual : ends[std::size_t(i)]);
    }
    return out.toUtf8();
}

} // namespace vesk
