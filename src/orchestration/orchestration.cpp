#include "orchestration/orchestration.h"

namespace vesk {

Orchestration& Orchestration::shared()
{
    static Orchestration* o = new Orchestration;
    return *o;
}

void Orchestration::setDocument(BoardDocument* document)
{
    if (m_document == document)
        return;
    m_document = document;
    Q_EMIT documentChanged(document);
}

bool Orchestration::send(const Canvas::Command& c) const
{
    if (command)
        return command(c);
    if (!m_document)
        return false;
    return apply(*m_document, c);
}

bool Orchestration::apply(BoardDocument& document, const Canvas::Command& c)
{
    switch (c.kind) {
    case Canvas::Command::Kind::update:
        if (!c.edit)
            return false;
        return document.editTile(c.tile, c.parts, c.edit);
    case Canvas::Command::Kind::close:
        return document.edit([&](BoardDocument::Edit& e) { return e.remove(c.tile); });
    }
    return false;
}

} // namespace vesk
