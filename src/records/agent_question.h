#pragma once
// A question an agent asked through its tools, kept in the inbox tile until answered. A plain
// value, compared field by field, stored in the board file as a JSON object keyed by its field
// names (records/planning_json.h).
#include "common/date.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vesk {

struct AgentQuestion {
    QUuid id = QUuid::createUuid();
    QUuid from;          // the asking console tile
    QString fromTitle;   // its title when it asked
    QString text;
    std::optional<std::vector<QString>> options;
    Date asked;
    std::optional<QString> answer;
    std::optional<Date> answeredAt;

    friend bool operator==(const AgentQuestion&, const AgentQuestion&) = default;
};

} // namespace vesk
