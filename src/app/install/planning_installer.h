#pragma once
// Installs the planning cards' views: the checklist, kanban and inbox card factories of the
// canvas. The cards edit the open board of their context and put their questions to its
// prompts. Called once by the composition root before the board shows.
#include <QString>

namespace vesk::PlanningInstaller {

void install();

// A PDF's page count as the PDF reader sees it (0 when it does not open); the agent tools'
// files_read reads pages through it.
int pdfPages(const QString& path);

} // namespace vesk::PlanningInstaller
