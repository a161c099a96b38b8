// A level file through the editor's whole loader: CLevelEditor::LoadLevel reads it into the editable
// level, asks the prop library for its props and builds every shape anew from its outline.
#include "FuzzSupport.h"

#include "editor/LevelEditor.h"
#include "render/PropLibrary.h"
#include "render/Texture.h"

namespace {

struct Editor {
    CTexture cursorTexture;
    CPropLibrary props;
    CLevelEditor editor;

    Editor()
    {
        fuzzsupport::EnterWorkingFolder(true);
        CD3DManager& manager = fuzzsupport::Manager();
        fuzzsupport::LoadEveryProp(props, manager);
        // No cursor and no keys: the menus take no input, which loading does not need.
        editor.Init(nullptr, &manager, &cursorTexture, nullptr, nullptr, &props);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Editor* editor = new Editor();
    fuzzsupport::WriteFile("levels/fuzz.lvl", data, size);
    editor->editor.SetLevelFileName(u"fuzz.lvl");
    fuzzsupport::Loads([&] { editor->editor.LoadLevel(); });
    return 0;
}
