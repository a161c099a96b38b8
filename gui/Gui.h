// The widget toolkit in one include.
#pragma once
#include "GuiContainer.h"
#include "GuiElement.h"
#include "GuiListBox.h"
#include "GuiManager.h"
#include "GuiTextField.h"
