#include "TextLineSpacing.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

void TextLineSpacing::setDocument(QQuickTextDocument* document)
{
    if (m_document == document)
        return;
    if (m_document && m_document->textDocument())
        disconnect(m_document->textDocument(), nullptr, this, nullptr);
    m_document = document;
    if (m_document && m_document->textDocument())
        connect(m_document->textDocument(), &QTextDocument::contentsChanged, this, &TextLineSpacing::apply);
    apply();
    Q_EMIT documentChanged();
}

void TextLineSpacing::setExtra(qreal extra)
{
    if (qFuzzyCompare(m_extra, extra))
        return;
    m_extra = extra;
    apply();
    Q_EMIT extraChanged();
}

void TextLineSpacing::apply()
{
    QTextDocument* text = m_document ? m_document->textDocument() : nullptr;
    if (!text)
        return;
    const QSignalBlocker blocker(text);
    QTextCursor cursor(text);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(m_extra, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
}
