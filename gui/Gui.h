// The widget toolkit in one include.
#pragma once
#include "gui/GuiContainer.h"
#include "gui/GuiElement.h"
#include "gui/GuiListBox.h"
#include "gui/GuiManager.h"
#include "gui/GuiTextField.h"
