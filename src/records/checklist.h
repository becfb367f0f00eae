#pragma once
// A checklist kept in a checklist tile. A plain value, compared field by field, stored in the
// board file as a JSON object keyed by its field names (records/planning_json.h).
#include "common/chunked_list.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vesk {

struct Checklist {
    struct Item {
        QUuid id = QUuid::createUuid();
        QString text;
        bool done = false;
        std::optional<bool> byAgent;  // added by an agent through its tools
        friend bool operator==(const Item&, const Item&) = default;
    };

    ChunkedList<Item> items;

    friend bool operator==(const Checklist&, const Checklist&) = default;
};

} // namespace vesk
