#pragma once

class QWidget;

namespace qelta::shell {

// Enables or disables the input controls inside a container (recursively): plain edits become
// read-only, other editors, buttons, check and radio boxes, date edits, combo boxes and grids
// are disabled. Labels and panels stay as they are.
void HabilitaControles(QWidget* container, bool enable);

// Lines up a toolbar's controls from the left in the order of their "tag" property (0, 1, 2, …);
// hidden controls take no room, controls with other tags are not moved.
void OrdenaBotoesBarra(QWidget* toolbar);

} // namespace qelta::shell
