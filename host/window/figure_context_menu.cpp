/*
 * Walks a flat table of rows once and builds a nested menu from it, keeping the open submenus on a
 * stack. Each command row becomes an action that carries its id, gets its state from the update
 * hook at build time and calls the run hook when triggered. The Plots pop-up is built last but
 * placed on top.
 */
#include "host/window/figure_context_menu.h"

#include <QAction>
#include <QMenu>
#include <vector>

namespace {

using enum MenuRow;

// The numbers are DocumentCommandId values, 10030 being CmdLockedScale, and must change with them.
// Each Submenu row needs its EndSubmenu, or the rows after it land inside that submenu.
const MenuResourceRow contextMenu[] = {
    {Command, 10030, "&Locked Scale"}, {Separator, 0, nullptr},         {Command, 10031, "Log &X"},
    {Command, 10032, "Log &Y"},        {Command, 10033, "d&B Y"},       {Separator, 0, nullptr},
    {Command, 10040, "&Perspective"},  {Submenu, 0, "Automatic &View"}, {Command, 10041, "&Target"},
    {Command, 10042, "&View Point"},   {Command, 10043, "&Up Vector"},  {EndSubmenu, 0, nullptr},
    {Separator, 0, nullptr},           {Submenu, 0, "&Options"},        {Command, 10050, "&Frame"},
    {Command, 10051, "&Margin"},       {Command, 10052, "&Label"},      {Command, 10053, "L&egend"},
    {EndSubmenu, 0, nullptr},          {Submenu, 0, "&Grid"},           {Command, 10060, "&None"},
    {Command, 10061, "&Basic"},        {Command, 10062, "&Full"},       {Separator, 0, nullptr},
    {Command, 10070, "&X Grid"},       {Command, 10071, "&Y Grid"},     {Command, 10072, "&Z Grid"},
    {EndSubmenu, 0, nullptr},
};

// The frame's plot ids are reached through the Plots pop-up built by the
// hook.
constexpr const char* PlotsTitle = "&Plots";

}  // namespace

void buildFigureContextMenu(QMenu* menu, const FigureMenuHooks& hooks, bool plots) {
  std::vector<QMenu*> submenus;
  auto current = [&] { return submenus.empty() ? menu : submenus.back(); };
  for (const MenuResourceRow& row : contextMenu) {
    switch (row.kind) {
      case Submenu:
        submenus.push_back(current()->addMenu(QString::fromUtf8(row.text)));
        break;
      case EndSubmenu:
        if (!submenus.empty()) submenus.pop_back();
        break;
      case Separator:
        current()->addSeparator();
        break;
      case Command: {
        QAction* action = current()->addAction(QString::fromUtf8(row.text));
        int32_t id = row.id;
        action->setData(int(id));
        if (hooks.updateCommand != nullptr) hooks.updateCommand(id, action, hooks.data);
        if (hooks.runCommand != nullptr) {
          // Copied into the lambda, so the caller's struct may be gone when the action fires; what
          // data points to must still exist then.
          FigureMenuHooks h = hooks;
          QObject::connect(action, &QAction::triggered, menu,
                           [h, id] { h.runCommand(id, h.data); });
        }
        break;
      }
      case Menu:
        break;
    }
  }
  if (!plots || hooks.buildPlotsMenu == nullptr) return;
  auto* sub = new QMenu(QString::fromUtf8(PlotsTitle), menu);
  if (!hooks.buildPlotsMenu(sub, hooks.data)) {
    delete sub;
    return;
  }
  // Null for an empty menu, in which case Qt appends the separator.
  QAction* first = menu->actions().value(0);
  QAction* separator = menu->insertSeparator(first);
  // Inserted before the separator, which gives the order pop-up, separator, rows.
  menu->insertMenu(separator, sub);
}
