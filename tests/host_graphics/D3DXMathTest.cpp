/*
 * Compares the matrices built by the D3DX helpers with values worked out by hand for row vectors,
 * where a move sits in the fourth row. ExpectRows does the comparing; the helpers return their
 * output pointer, so a call can be dereferenced in place.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "host/graphics/D3DX9.h"

using namespace host;

namespace {

// The tolerance absorbs float error, such as the cosine of a quarter turn coming out near zero and
// not exactly zero.
void ExpectRows(const D3DXMATRIX& m, const float (&rows)[4][4])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(m.m[i][j], rows[i][j], 1e-6f) << "row " << i << " column " << j;
}

TEST(MatrixHelpers, BuildTheRowVectorMatrices)
{
    D3DXMATRIX m;
    ExpectRows(*D3DXMatrixTranslation(&m, 3, 4, 5), { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 3, 4, 5, 1 } });
    ExpectRows(*D3DXMatrixScaling(&m, -1, 1, 0.05f), { { -1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 0.05f, 0 }, { 0, 0, 0, 1 } });
    const float half = 3.14159265f / 2;
    ExpectRows(*D3DXMatrixRotationZ(&m, half), { { 0, 1, 0, 0 }, { -1, 0, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } });
    ExpectRows(*D3DXMatrixRotationY(&m, half), { { 0, 0, -1, 0 }, { 0, 1, 0, 0 }, { 1, 0, 0, 0 }, { 0, 0, 0, 1 } });

    // A rotation by a quarter turn, then a move: a point (1, 0, 0) ends at (3, 5, 5).
    D3DXMATRIX r, t, rt;
    D3DXMatrixRotationZ(&r, half);
    D3DXMatrixTranslation(&t, 3, 4, 5);
    // The left operand acts first. In the other order (1, 0, 0) would move to (4, 4, 5) and then
    // turn to (-4, 4, 5).
    D3DXMatrixMultiply(&rt, &r, &t);
    ExpectRows(rt, { { 0, 1, 0, 0 }, { -1, 0, 0, 0 }, { 0, 0, 1, 0 }, { 3, 4, 5, 1 } });
    ExpectRows(r * t, { { 0, 1, 0, 0 }, { -1, 0, 0, 0 }, { 0, 0, 1, 0 }, { 3, 4, 5, 1 } });
    D3DXMatrixMultiply(&r, &r, &t); // the result may be an operand
    ExpectRows(r, { { 0, 1, 0, 0 }, { -1, 0, 0, 0 }, { 0, 0, 1, 0 }, { 3, 4, 5, 1 } });
}

TEST(MatrixHelpers, CamerasAndProjections)
{
    D3DXMATRIX m;
    const D3DXVECTOR3 eye { 0, 0, -192 }, at { 0, 0, 0 }, up { 0, 1, 0 };
    ExpectRows(*D3DXMatrixLookAtLH(&m, &eye, &at, &up), { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 192, 1 } });
    // An up vector of length 10 must still give axes of length one, and the move is the negated
    // eye position.
    const D3DXVECTOR3 eye2 { 5, 7, -60 }, at2 { 5, 7, 0 }, up2 { 0, 10, 0 };
    ExpectRows(*D3DXMatrixLookAtLH(&m, &eye2, &at2, &up2), { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { -5, -7, 60, 1 } });

    // The cotangent of half the angle, 45 degrees, is 1. With the near plane at 0 the depth scale
    // is 1000 / 1000 and the depth offset vanishes.
    ExpectRows(*D3DXMatrixPerspectiveFovLH(&m, 3.14159265f / 2, 1, 0, 1000),
               { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 1 }, { 0, 0, 0, 0 } });
    D3DXMatrixPerspectiveFovLH(&m, 0.35f * 3.14159265f, 4.0f / 3.0f, 1, 200);
    const float ys = 1.0f / std::tan(0.175f * 3.14159265f);
    EXPECT_NEAR(m.m[1][1], ys, 1e-5f);
    // The horizontal scale is the vertical one divided by the aspect ratio of 4 / 3.
    EXPECT_NEAR(m.m[0][0], ys * 0.75f, 1e-5f);
    // Far / (far - near); the offset below is that value times -near.
    EXPECT_NEAR(m.m[2][2], 200.0f / 199.0f, 1e-6f);
    EXPECT_NEAR(m.m[3][2], -200.0f / 199.0f, 1e-6f);

    // Pixels of the 1024 x 768 screen, y down.
    ExpectRows(*D3DXMatrixOrthoOffCenterLH(&m, 0, 1024, 768, 0, 0, 1000),
               { { 2.0f / 1024, 0, 0, 0 }, { 0, -2.0f / 768, 0, 0 }, { 0, 0, 0.001f, 0 }, { -1, 1, 0, 1 } });
}

} // namespace
