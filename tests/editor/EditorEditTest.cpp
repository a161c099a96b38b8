// The edit modes, driven by scripted mouse input through the menus.
#include <cfloat>

#include "EditorTestSupport.h"

using namespace editortest;

namespace {

// Plays the user's part in the level editor: buttons are pressed by their text, the cursor moves,
// mouse buttons go down and up, and then the editor's lists, mode and held item are checked. Each
// test starts from a level opened from an empty file. Positions that are compared exactly go
// through OnPixel first, and Screen turns them into cursor positions. MoveTo and the click helpers
// run the editor's frames themselves, while a raw host::script::MouseButton needs a frame after
// it, which lets a test look at an action while the button is still down.
class EditorEditTest : public EditorTest {
protected:
    // The base fixture goes first, because Open needs the editor it sets up. A file of zero bytes
    // opens as a new level, so the tests begin without shapes, props or objects and with the
    // default bounds.
    void SetUp() override
    {
        EditorTest::SetUp();
        WriteLevelFile("Work.lvl", {});
        Open(u"Work.lvl");
    }
};

TEST_F(EditorEditTest, AShapeOfFourPointsIsDrawnAndFinished)
{
    const std::vector<CVector2> corners = { OnPixel({ -10, -10 }), OnPixel({ -10, 10 }), OnPixel({ 10, 10 }),
                                            OnPixel({ 10, -10 }) };
    Tool(u"Edit shapes", m_Editor->GetBrushesWindow(), u"Create new shape");
    ASSERT_EQ(m_Editor->GetShapes().Count(), 1u);
    // Until the cursor has given it a position, the rubber-band point holds FLT_MAX in both
    // coordinates.
    EXPECT_EQ(m_Editor->GetCurrentPoint()->m_Position, CVector2(FLT_MAX, FLT_MAX));
    for (const CVector2& c : corners)
        ClickWorld(c);
    // The rubber-band point follows the cursor.
    MoveTo(600, 500);
    EXPECT_EQ(m_Editor->GetCurrentPoint()->m_Position, World());
    // Four clicked corners and the rubber-band point make five; the right click below drops the
    // last one, so the finished shape has four.
    EXPECT_EQ(m_Editor->GetShapes()[0]->PointCount(), 5u);
    Click(1);

    // The finished shape and the outline begun after it. The count is asserted because the lines
    // below index both.
    ASSERT_EQ(m_Editor->GetShapes().Count(), 2u);
    const CShape* shape = m_Editor->GetShapes()[0];
    EXPECT_EQ(shape->BuildState(), CShape::Built);
    EXPECT_EQ(shape->VisibleFlag(), 1);
    EXPECT_EQ(shape->Material(), MaterialNormal);
    ASSERT_EQ(shape->PointCount(), 4u);
    EXPECT_GE(shape->PieceCount(), 1u);
    // FindPoint answers 0xFFFFFFFF when no point lies at the position. The corners are looked up
    // by position rather than by index, so the test does not depend on the order the build leaves
    // them in.
    for (const CVector2& c : corners)
        EXPECT_NE(shape->FindPoint(c), 0xFFFFFFFFu);
    // The next outline has begun: one point, following the cursor.
    EXPECT_EQ(m_Editor->GetShapes()[1]->PointCount(), 1u);
    EXPECT_EQ(m_Editor->GetDrawnShape(), m_Editor->GetShapes()[1]);
    EXPECT_EQ(m_Editor->GetMode(), EditDrawShape);

    // Two clicks and the right click: dropped, and drawing starts again.
    ClickWorld(OnPixel({ 20, 20 }));
    ClickWorld(OnPixel({ 25, 20 }));
    Click(1);
    // Still two: the built shape and a fresh outline. Two corners enclose no area, so the right
    // click does not finish them as a shape.
    ASSERT_EQ(m_Editor->GetShapes().Count(), 2u);
    EXPECT_EQ(m_Editor->GetShapes()[1]->PointCount(), 1u);

    // "Create new shape" again drops the outline that only held its rubber-band point.
    Press(m_Editor->GetBrushesWindow(), u"Create new shape");
    EXPECT_EQ(m_Editor->GetShapes().Count(), 2u);
}

TEST_F(EditorEditTest, AnOutlineEndedByACommandStaysUnbuilt)
{
    Tool(u"Edit shapes", m_Editor->GetBrushesWindow(), u"Create new shape");
    for (const CVector2& c : { OnPixel({ 0, 0 }), OnPixel({ 0, 10 }), OnPixel({ 10, 0 }) })
        ClickWorld(c);
    // Choosing another edit mode ends the outline without the right click. The three clicked
    // corners stay, the rubber-band point goes, and no build takes place.
    Press(m_Editor->GetEditMenu(), u"Edit objects");
    ASSERT_EQ(m_Editor->GetShapes().Count(), 1u);
    const CShape* shape = m_Editor->GetShapes()[0];
    EXPECT_EQ(shape->PointCount(), 3u);
    EXPECT_EQ(shape->BuildState(), CShape::NotBuilt);
    EXPECT_EQ(shape->PieceCount(), 0u);
    EXPECT_EQ(m_Editor->GetCurrentPoint(), nullptr);
    // Without pieces it cannot be picked.
    Tool(u"Set shape settings", m_Editor->GetShapeSettingsWindow(), u"Set as death");
    // The point lies inside the triangle, since 2 + 3 is less than 10, so a built shape would be
    // hit here. The kind staying normal therefore comes from the missing pieces, not from a click
    // that missed.
    ClickWorld(OnPixel({ 2, 3 }));
    EXPECT_EQ(shape->Material(), MaterialNormal);
}

TEST_F(EditorEditTest, APointIsMovedAndTheShapeRebuilt)
{
    CShape* shape = DrawShape({ OnPixel({ -10, -10 }), OnPixel({ -10, 10 }), OnPixel({ 10, 10 }), OnPixel({ 10, -10 }) });
    ASSERT_NE(shape, nullptr);
    // The corner moves outwards from (10, 10) to (16, 14), which keeps the outline convex and
    // clear of its other corners.
    const CVector2 from = OnPixel({ 10, 10 });
    const CVector2 to = OnPixel({ 16, 14 });
    Press(m_Editor->GetBrushesWindow(), u"Move point");
    MoveTo(Screen(from).x, Screen(from).y);
    // The press is scripted without its release so that the state during the drag can be checked.
    // The shape counts as not built as long as its point is held, and the release builds it again.
    host::script::MouseButton(0, true);
    Frame();
    EXPECT_EQ(shape->BuildState(), CShape::NotBuilt);
    MoveTo(Screen(to).x, Screen(to).y);
    EXPECT_EQ(m_Editor->GetCurrentPoint()->m_Position, to);
    host::script::MouseButton(0, false);
    Frame();
    EXPECT_EQ(shape->BuildState(), CShape::Built);
    EXPECT_EQ(m_Editor->GetCurrentPoint(), nullptr);
    // Letting go clears the held point but not the shape being edited.
    EXPECT_EQ(m_Editor->GetDrawnShape(), shape);
    EXPECT_EQ(shape->PointCount(), 4u);
    // The point was moved, not copied: it is found at the new place, the old place is empty and
    // the count is still four.
    EXPECT_NE(shape->FindPoint(to), 0xFFFFFFFFu);
    EXPECT_EQ(shape->FindPoint(from), 0xFFFFFFFFu);
}

TEST_F(EditorEditTest, AMoveReleasedOverAMenuButtonKeepsThePointAndTheShape)
{
    CShape* shape = DrawShape({ OnPixel({ -10, -10 }), OnPixel({ 0, 10 }), OnPixel({ 10, -10 }) });
    ASSERT_NE(shape, nullptr);
    Press(m_Editor->GetBrushesWindow(), u"Move point");
    const CVector2 from = OnPixel({ 0, 10 });
    MoveTo(Screen(from).x, Screen(from).y);
    host::script::MouseButton(0, true);
    Frame();
    ASSERT_NE(m_Editor->GetCurrentPoint(), nullptr);
    // The point has to keep this position, the last one before the cursor goes on to the menu. The
    // lookup at the end fails if the point follows the cursor over the button.
    const CVector2 moved = OnPixel({ 2, 14 });
    MoveTo(Screen(moved).x, Screen(moved).y);
    // Released over "Remove shape": the command runs and ends the move.
    const CVector2 button = ButtonCentre(m_Editor->GetBrushesWindow(), u"Remove shape");
    MoveTo(button.x, button.y);
    host::script::MouseButton(0, false);
    Frame();
    // The release counts as a press of the button, so the mode changes. It must not also count as
    // a click in the new mode, which could remove the shape; the checks below expect the same
    // shape, built, with the point let go.
    EXPECT_EQ(m_Editor->GetMode(), EditRemoveShape);
    ASSERT_EQ(m_Editor->GetShapes().Count(), 1u);
    EXPECT_EQ(m_Editor->GetShapes()[0], shape);
    EXPECT_EQ(shape->PointCount(), 3u);
    EXPECT_EQ(shape->BuildState(), CShape::Built);
    EXPECT_NE(shape->FindPoint(moved), 0xFFFFFFFFu);
    EXPECT_EQ(m_Editor->GetCurrentPoint(), nullptr);
}

TEST_F(EditorEditTest, ShapesAreFlaggedKindedAndRemovedWhereClicked)
{
    // Two squares with a gap between them: this one spans x from -20 to -10 and the other from 10
    // to 20. The clicks below at x = -15 and x = 15 fall inside one each, and x = 0 hits neither.
    CShape* a = DrawShape({ OnPixel({ -20, -5 }), OnPixel({ -20, 5 }), OnPixel({ -10, 5 }), OnPixel({ -10, -5 }) });
    CShape* b = DrawShape({ OnPixel({ 10, -5 }), OnPixel({ 10, 5 }), OnPixel({ 20, 5 }), OnPixel({ 20, -5 }) });
    ASSERT_TRUE(a && b);

    struct Case {
        const char16_t* tool;
        uint8_t kind;
    };
    // Normal comes last, so each step changes the kind the shape had before. With normal first,
    // that step would pass even if the click did nothing, because a new shape is already normal.
    const Case kinds[] = { { u"Set as smooth", MaterialSmooth }, { u"Set as slick", MaterialSlick },
                           { u"Set as hurt", MaterialHurt },     { u"Set as death", MaterialDeath },
                           { u"Set as drop", MaterialDrop },     { u"Set as normal", MaterialNormal } };
    Press(m_Editor->GetEditMenu(), u"Set shape settings");
    for (const Case& c : kinds) {
        Press(m_Editor->GetShapeSettingsWindow(), c.tool);
        ClickWorld({ 15, 0 });
        EXPECT_EQ(b->Material(), c.kind) << testsupport::Utf8(c.tool);
        // The neighbour is checked at each step, so a tool that reached beyond the clicked shape
        // would show up.
        EXPECT_EQ(a->Material(), MaterialNormal);
        EXPECT_EQ(m_Editor->GetDrawnShape(), nullptr);
    }
    Press(m_Editor->GetShapeSettingsWindow(), u"Set as hurt");
    ClickWorld({ -15, 0 });
    EXPECT_EQ(a->Material(), MaterialHurt);
    Press(m_Editor->GetShapeSettingsWindow(), u"Flag as invisible");
    ClickWorld({ -15, 0 });
    EXPECT_EQ(a->VisibleFlag(), 0);
    ClickWorld({ 0, 0 }); // between the shapes: nothing
    // The tool is still "Flag as invisible" when the gap is clicked, so a wrongly picked shape
    // would now read 0.
    EXPECT_EQ(b->VisibleFlag(), 1);
    Press(m_Editor->GetShapeSettingsWindow(), u"Flag as visible");
    ClickWorld({ -15, 0 });
    EXPECT_EQ(a->VisibleFlag(), 1);

    Tool(u"Edit shapes", m_Editor->GetBrushesWindow(), u"Remove shape");
    ClickWorld({ 15, 0 });
    ASSERT_EQ(m_Editor->GetShapes().Count(), 1u);
    EXPECT_EQ(m_Editor->GetShapes()[0], a);
    // The second click lands where the removed shape was. Shapes are picked by what lies under the
    // cursor, not by the nearest one, so the other shape survives.
    ClickWorld({ 15, 0 });
    EXPECT_EQ(m_Editor->GetShapes().Count(), 1u);
}

TEST_F(EditorEditTest, APropIsPlacedTurnedMovedAndRemoved)
{
    CLevelEditor& e = *m_Editor;
    Tool(u"Edit props", e.GetPropsWindow(), u"Create new prop");
    const CVector2 at = OnPixel({ 5, 5 });
    const CVector2 s = Screen(at);
    MoveTo(s.x, s.y);
    // The button stays down after placing: the press creates the prop and switches straight to
    // turning it, and the release ends the turn.
    host::script::MouseButton(0, true);
    Frame();
    ASSERT_EQ(e.GetProps().Count(), 1u);
    CPropInstance* prop = e.GetProps()[0];
    EXPECT_EQ(prop->GetPosition(), CVector3(at.x, at.y, 0));
    EXPECT_EQ(std::u16string(e.GetPropList()->GetSelectedItem()), prop->GetMesh()->GetName());
    EXPECT_EQ(e.GetMode(), EditRotateProp);
    EXPECT_EQ(e.GetCurrentProp(), prop);
    // Held on the prop itself: a number, facing right.
    Frame();
    // The cursor is exactly on the prop, so there is no direction to take an angle from. The
    // rotation must still be finite, and it takes the value for a cursor to the right.
    EXPECT_TRUE(std::isfinite(prop->GetRotation()));
    EXPECT_NEAR(prop->GetRotation(), -1.5707964f, 1e-6f);
    // Straight above the prop: 0; straight to its right: -pi / 2; straight below: -pi.
    MoveTo(s.x, s.y - 50);
    // Screen y grows downwards, so s.y - 50 is above the prop. Angles count from straight up and
    // get smaller clockwise: 0 above, -pi / 2 to the right, -pi below.
    EXPECT_NEAR(prop->GetRotation(), 0.0f, 1e-6f);
    MoveTo(s.x + 50, s.y);
    EXPECT_NEAR(prop->GetRotation(), -1.5707964f, 1e-6f);
    MoveTo(s.x, s.y + 50);
    EXPECT_NEAR(prop->GetRotation(), -3.1415927f, 1e-5f);
    host::script::MouseButton(0, false);
    Frame();
    EXPECT_EQ(e.GetCurrentProp(), nullptr);
    // After the release the cursor goes back above the prop; a prop still being turned would
    // return to 0.
    MoveTo(s.x, s.y - 50);
    EXPECT_NEAR(prop->GetRotation(), -3.1415927f, 1e-5f);

    // A press and release on the prop's own position in "Rotate prop" keeps a number as well.
    Press(e.GetPropsWindow(), u"Rotate prop");
    ClickAt(s.x, s.y);
    EXPECT_TRUE(std::isfinite(prop->GetRotation()));

    // A second prop, then "Move prop" takes the nearest.
    Press(e.GetPropsWindow(), u"Create new prop");
    ClickWorld(OnPixel({ 20, 0 }));
    ASSERT_EQ(e.GetProps().Count(), 2u);
    Press(e.GetPropsWindow(), u"Move prop");
    // The press at (18, 1) is about 2.2 units from the second prop at (20, 0) and about 13.6 from
    // the first at (5, 5), so the second is taken without being hit exactly.
    MoveTo(Screen(OnPixel({ 18, 1 })).x, Screen(OnPixel({ 18, 1 })).y);
    host::script::MouseButton(0, true);
    Frame();
    const CVector2 target = OnPixel({ 25, -8 });
    MoveTo(Screen(target).x, Screen(target).y);
    host::script::MouseButton(0, false);
    Frame();
    EXPECT_EQ(e.GetProps()[1]->GetPosition(), CVector3(target.x, target.y, 0));
    EXPECT_EQ(e.GetProps()[0]->GetPosition(), CVector3(at.x, at.y, 0));

    Press(e.GetPropsWindow(), u"Remove prop");
    // Removes the first prop, and the list closes up: index 0 is now the prop that was moved.
    ClickWorld(at);
    ASSERT_EQ(e.GetProps().Count(), 1u);
    EXPECT_EQ(e.GetProps()[0]->GetPosition(), CVector3(target.x, target.y, 0));
    // The remaining prop is almost 24 units away and is still removed, because the nearest prop is
    // taken even at that distance. The click after it meets an empty list.
    ClickWorld(at);
    ClickWorld(at); // none left: nothing happens
    EXPECT_EQ(e.GetProps().Count(), 0u);
}

TEST_F(EditorEditTest, EveryObjectTypeIsPlacedMovedAndRemoved)
{
    CLevelEditor& e = *m_Editor;
    struct Case {
        const char16_t* tool;
        LevelObjectType type;
    };
    const Case cases[] = { { u"Place static flies", LevelObjectStaticFlies }, { u"Place moving flies", LevelObjectMovingFlies },
                           { u"Place fast flies", LevelObjectFastFlies },     { u"Place hint A", LevelObjectHintA },
                           { u"Place hint B", LevelObjectHintB },             { u"Place hint C", LevelObjectHintC },
                           { u"Place exit", LevelObjectExit },                { u"Place quicksave", LevelObjectQuicksave } };
    Press(e.GetEditMenu(), u"Edit objects");
    // "Remove" with no object does nothing.
    Press(e.GetObjectsWindow(), u"Remove");
    ClickWorld({ 0, 0 });
    std::vector<CVector2> places;
    for (size_t i = 0; i < std::size(cases); ++i) {
        Press(e.GetObjectsWindow(), cases[i].tool);
        // The places run from x = -30 to x = 26 in steps of 8, far enough apart for the nearest
        // object to be clear in the picks below.
        places.push_back(OnPixel({ -30.0f + 8.0f * float(i), -12.0f }));
        // A long press places one object.
        MoveTo(Screen(places.back()).x, Screen(places.back()).y);
        Click(0, 5);
    }
    ASSERT_EQ(e.GetObjects().Count(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(e.GetObjects()[uint32_t(i)].m_Type, cases[i].type) << i;
        EXPECT_EQ(e.GetObjects()[uint32_t(i)].m_Position, places[i]) << i;
    }

    Press(e.GetObjectsWindow(), u"Move");
    // Two pixels beside the object, to show that the press need not hit it exactly.
    MoveTo(Screen(places[2]).x + 2, Screen(places[2]).y);
    host::script::MouseButton(0, true);
    Frame();
    // The held object is a pointer into the editor's own list, so it is compared by address with
    // the element.
    EXPECT_EQ(e.GetMovedObject(), &e.GetObjects()[2]);
    const CVector2 moved = OnPixel({ 0, -20 });
    MoveTo(Screen(moved).x, Screen(moved).y);
    host::script::MouseButton(0, false);
    Frame();
    EXPECT_EQ(e.GetMovedObject(), nullptr);
    EXPECT_EQ(e.GetObjects()[2].m_Position, moved);

    Press(e.GetObjectsWindow(), u"Remove");
    ClickWorld(places[0]);
    ASSERT_EQ(e.GetObjects().Count(), std::size(cases) - 1);
    // Removing the first object moves the next one into its place, so index 0 now holds the moving
    // flies.
    EXPECT_EQ(e.GetObjects()[0].m_Type, LevelObjectMovingFlies);
}

TEST_F(EditorEditTest, BoundsFollowAHeldButtonAndTheStartAPress)
{
    CLevelEditor& e = *m_Editor;
    // The order is left, top, right, bottom, the same as in the expected value built at the end.
    EXPECT_EQ(e.GetBounds(), CVector4(-50, 50, 50, -50));
    struct Case {
        const char16_t* tool;
        CVector2 at;
    };
    // Each tool takes one coordinate of the point, x for left and right and y for top and bottom.
    // The space at the end of "Set top bound " is part of the text handed to Press.
    const Case cases[] = { { u"Set left bound", { -30, 0 } }, { u"Set top bound ", { 0, 20 } },
                           { u"Set right bound", { 35, 0 } }, { u"Set bottom bound", { 0, -15 } } };
    Press(e.GetEditMenu(), u"Set bounds");
    for (const Case& c : cases) {
        Press(e.GetBoundsWindow(), c.tool);
        // A click of one frame changes nothing; a held button does.
        const CVector4 before = e.GetBounds();
        // MoveTo runs the frame in which the button is down, and the release follows at once, so
        // the button is held for a single frame.
        host::script::MouseButton(0, true);
        MoveTo(Screen(OnPixel(c.at)).x, Screen(OnPixel(c.at)).y);
        host::script::MouseButton(0, false);
        Frame();
        EXPECT_EQ(e.GetBounds(), before) << testsupport::Utf8(c.tool);
        ClickAt(Screen(OnPixel(c.at)).x, Screen(OnPixel(c.at)).y);
        EXPECT_EQ(e.GetBounds(), before) << testsupport::Utf8(c.tool);
        MoveTo(Screen(OnPixel(c.at)).x, Screen(OnPixel(c.at)).y);
        // Keeps the button down for one frame more than the clicks above, which is enough for the
        // bound to follow the cursor.
        Click(0, 1);
    }
    const CVector4 expected(OnPixel({ -30, 0 }).x, OnPixel({ 0, 20 }).y, OnPixel({ 35, 0 }).x, OnPixel({ 0, -15 }).y);
    EXPECT_EQ(e.GetBounds(), expected);

    Press(e.GetEditMenu(), u"Set starting point");
    // The starting point needs no holding: an ordinary click sets it.
    ClickWorld(OnPixel({ -7, 3 }));
    EXPECT_EQ(e.GetStart(), OnPixel({ -7, 3 }));
}

} // namespace
