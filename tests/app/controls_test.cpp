// Walking on the fortress top, the keys that act while paused, and the view angles: the
// window's callbacks put the player's input into the next tick, which applies it.
#include "common/gl.h"
#include "tests/game/game_world.h"
#include "app/controls.h"
#include "app/input.h"
#include "app/settings.h"
#include "game/shooting.h"

using Controls = GameWorld;

namespace {

// The window's input applied by the tick that takes it.
void applyPending()
{
    applyTickInput(takeTickInput());
}

void pressKey(unsigned char key)
{
    onKeyboard(key, 0, 0);
    applyPending();
}

void moveTo(int x, int y)
{
    turnView(x, y);
    applyPending();
}

void mouseButton(int button, int state)
{
    onMouseButton(button, state, 0, 0);
    applyPending();
}

} // namespace

TEST_F(Controls, ForwardStepsStopShortOfTheEdge)
{
    int moved = 0;
    for (int i = 0; i < 40; ++i) {
        float z = gCameraPos[2];
        pressKey('w');
        moved += gCameraPos[2] != z;
    }
    // 16 steps of 0.3 reach -4.8; the 17th would land at -5.1.
    EXPECT_EQ(moved, 16);
    EXPECT_NEAR(gCameraPos[2], -4.8f, 1e-4);
    EXPECT_NEAR(gCameraPos[0], 0, 1e-5);
    EXPECT_FLOAT_EQ(gCameraPos[1], 4.8f);
}

TEST_F(Controls, StepLandingExactlyOnTheBorderIsRefused)
{
    EXPECT_TRUE(isMoveBlocked(5, 0));
    EXPECT_TRUE(isMoveBlocked(0, -5));
    EXPECT_FALSE(isMoveBlocked(4.99f, -4.99f));
    gCameraPos[0] = 4.8f;
    pressKey('d'); // 4.8 + 0.2 lands on 5
    EXPECT_FLOAT_EQ(gCameraPos[0], 4.8f);
    gYaw = 90; // facing +x, d steps along +z
    pressKey('d');
    EXPECT_FLOAT_EQ(gCameraPos[0], 4.8f);
    EXPECT_NEAR(gCameraPos[2], 0.2f, 1e-5);
}

TEST_F(Controls, KeysWhilePausedAndOtherKeys)
{
    struct Key { unsigned char key; int type; };
    pressKey('p');
    ASSERT_TRUE(gPaused);
    for (Key k : {Key{'x', 2}, Key{'c', 3}, Key{'v', 4}, Key{'z', 1}}) {
        pressKey(k.key);
        EXPECT_EQ(gProjectileType, k.type);
    }
    for (unsigned char key : {'w', 'a', 's', 'd'})
        pressKey(key);
    EXPECT_EQ(gCameraPos[0], 0);
    EXPECT_EQ(gCameraPos[2], 0);
    pressKey('p');
    ASSERT_FALSE(gPaused);
    for (unsigned char key : {'W', 'A', 'S', 'D', 'Z', 'P', 'q', ' '})
        pressKey(key);
    EXPECT_EQ(gCameraPos[0], 0);
    EXPECT_EQ(gCameraPos[2], 0);
    EXPECT_EQ(gProjectileType, 1);
    EXPECT_FALSE(gPaused);
    pressKey('s');
    EXPECT_NEAR(gCameraPos[2], 0.2f, 1e-6);
    pressKey('a');
    EXPECT_NEAR(gCameraPos[0], -0.2f, 1e-6);
}

TEST_F(Controls, MotionTurnsByThePointersMovementPitchIsClampedYawIsNot)
{
    // The pointer starts in the middle of the window and the view 15 degrees down, inside the
    // clamp interval: a one-pixel move turns by 0.8 degrees and nothing else.
    moveTo(513, 384);
    EXPECT_FLOAT_EQ(gYaw, 0.8f);
    EXPECT_FLOAT_EQ(gPitch, 375);
    moveTo(513, 385);
    EXPECT_FLOAT_EQ(gPitch, 375.8f);
    moveTo(513, 385 - 1000); // far up
    EXPECT_FLOAT_EQ(gPitch, 300);
    moveTo(513, 5000); // far down
    EXPECT_FLOAT_EQ(gPitch, 400);
    for (int i = 1; i <= 10; ++i)
        moveTo(513 + 1000 * i, 5000);
    EXPECT_FLOAT_EQ(gYaw, 0.8f + 8000);
    EXPECT_EQ(gLastMouseX, 10513);
}

TEST_F(Controls, SensitivityAndInvertedLook)
{
    struct Case {
        float sensitivity;
        bool invert;
        int dx, dy;
        float yaw, pitch; ///< after the motion, from yaw 0 and pitch 375
    };
    const Case cases[] = {
        {0.8f, false, 10, 10, 8, 383},
        {0.25f, false, 4, -8, 1, 373},
        {2, false, -3, 5, -6, 385},
        {0.8f, true, 10, 10, 8, 367},     // the mouse down looks up
        {0.5f, true, 0, -40, 0, 395},     // and up looks down
        {3, true, 0, -100, 0, 400},       // still clamped
        {3, false, 0, -100, 0, 300},
    };
    for (const Case &c : cases) {
        gYaw = 0;
        gPitch = 375;
        gLastMouseX = 512;
        gLastMouseY = 384;
        gPlayer.lookSensitivity = c.sensitivity;
        gPlayer.invertLook = c.invert;
        moveTo(512 + c.dx, 384 + c.dy);
        EXPECT_FLOAT_EQ(gYaw, c.yaw) << c.sensitivity << " " << c.invert;
        EXPECT_FLOAT_EQ(gPitch, c.pitch) << c.sensitivity << " " << c.invert;
        EXPECT_EQ(gLastMouseX, 512 + c.dx);
        EXPECT_EQ(gLastMouseY, 384 + c.dy);
    }
}

TEST_F(Controls, HeldButtonsAreTrackedAndStillChargeAndFire)
{
    mouseButton(GLUT_LEFT_BUTTON, GLUT_DOWN);
    EXPECT_EQ(gPlayer.buttonsHeld, 1u);
    EXPECT_TRUE(gCharging);
    mouseButton(GLUT_RIGHT_BUTTON, GLUT_DOWN);
    mouseButton(4, GLUT_DOWN); // a wheel notch is no button held
    EXPECT_EQ(gPlayer.buttonsHeld, 5u);
    mouseButton(4, GLUT_UP);
    mouseButton(GLUT_LEFT_BUTTON, GLUT_UP);
    EXPECT_EQ(gPlayer.buttonsHeld, 4u);
    EXPECT_EQ(gAmmo, 9); // fired
    mouseButton(GLUT_RIGHT_BUTTON, GLUT_UP);
    EXPECT_EQ(gPlayer.buttonsHeld, 0u);
    EXPECT_EQ(gAmmo, 8);
    // Without ammunition the game keeps charging after the release; no button is held.
    gAmmo = 0;
    mouseButton(GLUT_MIDDLE_BUTTON, GLUT_DOWN);
    mouseButton(GLUT_MIDDLE_BUTTON, GLUT_UP);
    EXPECT_TRUE(gCharging);
    EXPECT_EQ(gPlayer.buttonsHeld, 0u);
}

TEST(ControlsWithoutFortress, WalkingIsUnrestricted)
{
    Fortress *saved = gFortress;
    gFortress = nullptr;
    EXPECT_FALSE(isMoveBlocked(1000, -1000));
    gFortress = saved;
}

TEST_F(Controls, TheWindowsInputReachesTheNextTickInOrderAndOnlyThere)
{
    turnView(520, 380);
    onKeyboard('x', 0, 0);
    onKeyboard('h', 0, 0); // the help, the window's own
    onKeyboard('q', 0, 0); // no key of the game
    onMouseButton(GLUT_LEFT_BUTTON, GLUT_DOWN, 0, 0);
    onMouseButton(3, GLUT_DOWN, 0, 0); // a wheel notch
    turnView(510, 390);
    onMouseButton(GLUT_LEFT_BUTTON, GLUT_UP, 0, 0);
    onSpecialKey(GLUT_KEY_F1, 0, 0);
    onSpecialKey(GLUT_KEY_F1, 0, 0);
    // Nothing acts before the tick.
    EXPECT_EQ(gYaw, 0);
    EXPECT_EQ(gProjectileType, 1);
    EXPECT_FALSE(gCharging);
    const TickInput input = takeTickInput();
    const std::vector<InputEvent> expected = {
        {InputKind::turn, 8, -4}, {InputKind::key, 'x', 0}, {InputKind::press, 0, 0},
        {InputKind::turn, -10, 10}, {InputKind::release, 0, 0},
    };
    EXPECT_EQ(input.events, expected);
    EXPECT_TRUE(takeTickInput().events.empty()); // taken once
    onKeyboard('h', 0, 0);

    applyTickInput(input);
    EXPECT_FLOAT_EQ(gYaw, 0.8f * -2);
    EXPECT_FLOAT_EQ(gPitch, 375 + 0.8f * 6);
    EXPECT_EQ(gProjectileType, 2);
    EXPECT_EQ(gAmmo, 9); // pressed and released: one shot
}

TEST_F(Controls, DuringAReplayThePlayersInputIsLeftOutAndPPausesTheReplay)
{
    gReplayInput = true;
    turnView(600, 300);
    onKeyboard('w', 0, 0);
    onMouseButton(GLUT_LEFT_BUTTON, GLUT_DOWN, 0, 0);
    onKeyboard('p', 0, 0);
    EXPECT_TRUE(takeTickInput().events.empty());
    EXPECT_TRUE(gReplayPaused);
    EXPECT_FALSE(gPaused); // the game's own pause comes only from the recording
    onKeyboard('p', 0, 0);
    EXPECT_FALSE(gReplayPaused);
}

// Keys moved by the settings: the window's key stands for the game's own in the tick's input,
// so a recording of the game reads the same whatever the key map; the old key does nothing.
TEST_F(Controls, KeysFromTheSettingsActAsTheGameKeys)
{
    Settings settings;
    settings.keys[int(KeyAction::forward)] = {true, GLUT_KEY_UP};
    settings.keys[int(KeyAction::grippy)] = {false, '2'};
    setKeyBindings(settings);
    onSpecialKey(GLUT_KEY_UP, 0, 0);
    onKeyboard('2', 0, 0);
    onKeyboard('w', 0, 0);
    const TickInput input = takeTickInput();
    setKeyBindings(Settings());
    ASSERT_EQ(input.events.size(), 2u);
    EXPECT_TRUE((input.events[0] == InputEvent{InputKind::key, 'w', 0}));
    EXPECT_TRUE((input.events[1] == InputEvent{InputKind::key, 'x', 0}));
    applyTickInput(input);
    EXPECT_NEAR(gCameraPos[2], -0.3f, 1e-5); // one step forward
    EXPECT_EQ(gProjectileType, 2);
}
