#pragma once
// The names of the seventeen agent tools, in catalogue order: the one list the tool catalogue
// of vesk-mcp and the application's tool dispatch both use. Plain C++, no Qt.
#include <array>
#include <string_view>

namespace vesk::ToolNames {

inline constexpr std::string_view checklistRead = "checklist_read";
inline constexpr std::string_view checklistCheck = "checklist_check";
inline constexpr std::string_view checklistAdd = "checklist_add";
inline constexpr std::string_view checklistRemove = "checklist_remove";
inline constexpr std::string_view askUser = "ask_user";
inline constexpr std::string_view filesRead = "files_read";
inline constexpr std::string_view teamStatus = "team_status";
inline constexpr std::string_view teamOrder = "team_order";
inline constexpr std::string_view kanbanRead = "kanban_read";
inline constexpr std::string_view kanbanClaim = "kanban_claim";
inline constexpr std::string_view kanbanAdd = "kanban_add";
inline constexpr std::string_view kanbanMove = "kanban_move";
inline constexpr std::string_view kanbanUpdate = "kanban_update";
inline constexpr std::string_view calendarRead = "calendar_read";
inline constexpr std::string_view calendarAdd = "calendar_add";
inline constexpr std::string_view calendarUpdate = "calendar_update";
inline constexpr std::string_view calendarRemove = "calendar_remove";

inline constexpr std::array<std::string_view, 17> all{
    checklistRead, checklistCheck, checklistAdd, checklistRemove, askUser, filesRead,
    teamStatus, teamOrder, kanbanRead, kanbanClaim, kanbanAdd, kanbanMove, kanbanUpdate,
    calendarRead, calendarAdd, calendarUpdate, calendarRemove,
};

} // namespace vesk::ToolNames
