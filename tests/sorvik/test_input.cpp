// Input frames, the ring buffer and the shared generator.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "sorvik/sorvik.h"

TEST(Random, MatchesTheReferenceSequence)
{
    sorvik_srand(0);
    const int expect[] = {38, 7719, 54006, 2437};
    for (int v : expect) {
        EXPECT_EQ(sorvik_rand(), v);
    }
    sorvik_srand(0);
    sorvik_rand();
    EXPECT_EQ(sorvik_random_seed, 2531011u);
    sorvik_srand(0);
    EXPECT_DOUBLE_EQ(sorvik_drand(), 0.8240679593292484);
    EXPECT_EQ(sorvik_rand(), 2437); // drand used exactly three draws
    // The state wraps modulo 2^32.
    sorvik_srand(0xFFFFFFFFu);
    EXPECT_EQ(sorvik_rand(), (int)((0xFFFFFFFFu * 214013u + 2531011u) >> 16));
    for (int i = 0; i < 10000; i++) {
        double d = sorvik_drand();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
    }
}

TEST(InputBuffer, RingEdges)
{
    SORVIK_INPUT_BUFFER *ib = sorvik_create_input_buffer(2, 3);
    ASSERT_NE(ib, nullptr);
    unsigned char out[2] = {0xEE, 0xEE};
    EXPECT_FALSE(sorvik_read_input_buffer_frame(ib, out));
    EXPECT_EQ(out[0], 0xEE);

    // Duplicate before any write gives a zero frame.
    EXPECT_TRUE(sorvik_duplicate_input_buffer_frame(ib));
    EXPECT_TRUE(sorvik_read_input_buffer_frame(ib, out));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);

    // Fill to capacity across the wrap point; the next write is refused and
    // the oldest unread frame survives.
    const unsigned char f[4][2] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    EXPECT_TRUE(sorvik_write_input_buffer_frame(ib, f[0]));
    EXPECT_TRUE(sorvik_write_input_buffer_frame(ib, f[1]));
    EXPECT_TRUE(sorvik_write_input_buffer_frame(ib, f[2]));
    EXPECT_EQ(sorvik_get_input_buffer_frames(ib), 3);
    EXPECT_FALSE(sorvik_write_input_buffer_frame(ib, f[3]));
    EXPECT_FALSE(sorvik_duplicate_input_buffer_frame(ib));
    EXPECT_EQ(sorvik_get_input_buffer_frames(ib), 3);
    EXPECT_EQ(ib->frames_written, 4);
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(sorvik_read_input_buffer_frame(ib, out));
        EXPECT_EQ(out[0], f[i][0]);
        EXPECT_EQ(out[1], f[i][1]);
    }
    // Duplicate after a write repeats it, also when the write wrapped.
    EXPECT_TRUE(sorvik_write_input_buffer_frame(ib, f[3]));
    EXPECT_TRUE(sorvik_duplicate_input_buffer_frame(ib));
    EXPECT_EQ(ib->last_write_pos, 4);
    for (int i = 0; i < 2; i++) {
        ASSERT_TRUE(sorvik_read_input_buffer_frame(ib, out));
        EXPECT_EQ(out[0], 7);
        EXPECT_EQ(out[1], 8);
    }
    sorvik_write_input_buffer_frame(ib, f[0]);
    sorvik_reset_input_buffer(ib);
    EXPECT_EQ(sorvik_get_input_buffer_frames(ib), 0);
    EXPECT_EQ(ib->read_pos + ib->write_pos + ib->last_write_pos + ib->frames_written + ib->frames_read, 0);
    sorvik_destroy_input_buffer(ib);

    EXPECT_EQ(sorvik_create_input_buffer(4, 0), nullptr);
    EXPECT_EQ(sorvik_create_input_buffer(-1, 4), nullptr);
}

// A stream of frames that all count: the frame a full ring cannot keep is a
// gap, and no write after it lands, whichever writer; a reset ends the gap.
TEST(InputBuffer, AFrameKeptNowhereLeavesAGapNothingFills)
{
    SORVIK_INPUT_BUFFER *ib = sorvik_create_input_buffer(1, 2);
    ASSERT_NE(ib, nullptr);
    const unsigned char f[4] = {1, 2, 3, 4};
    unsigned char out = 0;
    EXPECT_TRUE(sorvik_keep_input_buffer_frame(ib, &f[0]));
    EXPECT_TRUE(sorvik_keep_input_buffer_frame(ib, &f[1]));
    EXPECT_EQ(ib->gap, 0);
    EXPECT_FALSE(sorvik_keep_input_buffer_frame(ib, &f[2]));
    EXPECT_EQ(ib->gap, 1);
    ASSERT_TRUE(sorvik_read_input_buffer_frame(ib, &out));
    EXPECT_EQ(out, 1);
    EXPECT_FALSE(sorvik_keep_input_buffer_frame(ib, &f[3]));
    EXPECT_FALSE(sorvik_write_input_buffer_frame(ib, &f[3]));
    EXPECT_FALSE(sorvik_duplicate_input_buffer_frame(ib));
    ASSERT_TRUE(sorvik_read_input_buffer_frame(ib, &out));
    EXPECT_EQ(out, 2);
    EXPECT_FALSE(sorvik_read_input_buffer_frame(ib, &out)) << "nothing after the gap";
    sorvik_reset_input_buffer(ib);
    EXPECT_TRUE(sorvik_keep_input_buffer_frame(ib, &f[3]));
    sorvik_destroy_input_buffer(ib);
}

TEST(InputFrames, AxisBytes)
{
    struct Case {
        float value;
        unsigned char byte;
    };
    const Case cases[] = {{-1.0f, 0}, {0.0f, 127}, {1.0f, 255}, {0.5f, 191}, {-0.5f, 63}, {2.0f, 255}, {-3.0f, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(sorvik_encode_axis(c.value), c.byte) << c.value;
    }
    EXPECT_FLOAT_EQ(sorvik_decode_axis(127), (float)(127 / 127.5 - 1.0));
    EXPECT_FLOAT_EQ(sorvik_decode_axis(0), -1.0f);
    EXPECT_FLOAT_EQ(sorvik_decode_axis(255), 1.0f);
}

// A local game of n players with the given controller layout; each frame
// holds the players in ascending slot order, whatever controller drives them.
TEST(InputFrames, EncodeAndDecodeForOneFourAndSixteenPlayers)
{
    struct Case {
        int players;
        int controllers;
        int buttons;
        int axes;
        int frame_size;
    };
    const Case cases[] = {
        {1, 4, 8, 0, 1}, {4, 4, 8, 0, 4}, {16, 8, 8, 0, 16}, {4, 4, 12, 2, 16}, {16, 8, 16, 8, 160},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.players);
        SORVIK_GAME *g = sorvik_create_game("t", SORVIK_GAME_TYPE_CONTROLLERS, 16, c.controllers, NULL);
        ASSERT_NE(g, nullptr);
        sorvik_setup_game_controllers(g, c.buttons, c.axes, 8);
        // Local controllers join in reverse order of slots where they can;
        // the remaining slots are filled as other machines' players would be.
        int local = std::min(c.players, c.controllers);
        for (int i = 0; i < local; i++) {
            sorvik_connect_to_game(g, i, local - 1 - i);
        }
        for (int s = local; s < c.players; s++) {
            g->player[s]->playing = 1;
            g->player_count++;
        }
        ASSERT_EQ(sorvik_start_game(g), 1);
        ASSERT_EQ(g->input_buffer->frame_size, c.frame_size);
        for (int i = 0; i < local; i++) {
            SORVIK_CONTROLLER *ctl = g->controller[i];
            for (int b = 0; b < c.buttons; b++) {
                ctl->button[b] = (uint8_t)(((i + b) % 3) == 0);
            }
            for (int a = 0; a < c.axes; a++) {
                ctl->axis[a] = (a % 2 ? -1.0f : 1.0f);
            }
        }
        unsigned char frame[SORVIK_MAX_FRAME_SIZE] = {0};
        ASSERT_TRUE(sorvik_encode_game_input(g, frame));
        int width = c.axes + 1 + (c.buttons > 8);
        EXPECT_EQ(sorvik_get_serial_size(g->serial_data), local * width);
        // Slot s is driven by controller local-1-s.
        for (int s = 0; s < local; s++) {
            int i = local - 1 - s;
            uint8_t bits0 = 0;
            for (int b = 0; b < 8 && b < c.buttons; b++) {
                bits0 |= (uint8_t)((((i + b) % 3) == 0) << b);
            }
            EXPECT_EQ(frame[s * width + c.axes], bits0) << "slot " << s;
            EXPECT_EQ(g->controller[i]->bits[0], bits0);
            if (c.axes > 0) {
                EXPECT_EQ(frame[s * width], 255);
            }
        }
        sorvik_update_game(g, 1);
        ASSERT_EQ(sorvik_get_input_buffer_frames(g->input_buffer), 1);
        sorvik_game_logic(g);
        EXPECT_EQ(sorvik_get_input_buffer_frames(g->input_buffer), 0);
        for (int s = 0; s < local; s++) {
            int i = local - 1 - s;
            for (int b = 0; b < c.buttons; b++) {
                EXPECT_EQ(g->player_controller[s]->button[b], g->controller[i]->button[b])
                    << "slot " << s << " button " << b;
            }
            for (int a = 0; a < c.axes; a++) {
                EXPECT_FLOAT_EQ(g->player_controller[s]->axis[a], a % 2 ? -1.0f : 1.0f);
            }
        }
        sorvik_destroy_game(g);
    }
}

TEST(InputFrames, ControllerOrderPutsUnassignedLast)
{
    SORVIK_GAME *g = sorvik_create_game("t", SORVIK_GAME_TYPE_CONTROLLERS, 16, 3, NULL);
    sorvik_setup_game_controllers(g, 8, 0, 8);
    sorvik_connect_to_game(g, 0, 1);
    sorvik_connect_to_game(g, 2, 0);
    ASSERT_EQ(sorvik_start_game(g), 1);
    EXPECT_EQ(g->controller_order[0].controller, 2);
    EXPECT_EQ(g->controller_order[1].controller, 0);
    EXPECT_EQ(g->controller_order[2].controller, 1);
    EXPECT_EQ(g->controller_order[2].player, -1);
    g->controller[0]->button[1] = 1; // slot 1
    g->controller[2]->button[0] = 1; // slot 0
    unsigned char frame[SORVIK_MAX_FRAME_SIZE];
    sorvik_encode_game_input(g, frame);
    ASSERT_EQ(sorvik_get_serial_size(g->serial_data), 2);
    EXPECT_EQ(frame[0], 0x01);
    EXPECT_EQ(frame[1], 0x02);
    sorvik_destroy_game(g);
}

TEST(InputFrames, NoInputGameCannotEncode)
{
    SORVIK_GAME *g = sorvik_create_game("t", SORVIK_GAME_TYPE_NO_INPUT, 4, 1, NULL);
    unsigned char frame[SORVIK_MAX_FRAME_SIZE];
    EXPECT_FALSE(sorvik_encode_game_input(g, frame));
    testing::internal::CaptureStdout();
    sorvik_update_game(g, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "failed to encode\n");
    sorvik_destroy_game(g);
}

TEST(InputFrames, PointerFrames)
{
    SORVIK_GAME *g = sorvik_create_game("t", SORVIK_GAME_TYPE_MOUSE, 4, 1, NULL);
    sorvik_setup_game_controllers(g, 3, 2, 8);
    sorvik_connect_to_game(g, 0, 0);
    ASSERT_EQ(sorvik_start_game(g), 1);
    EXPECT_EQ(g->input_buffer->frame_size, 5);
    g->mouse[0]->x = -300;
    g->mouse[0]->y = 1234;
    g->mouse[0]->buttons = 5;
    sorvik_update_game(g, 1);
    sorvik_game_logic(g);
    EXPECT_EQ(g->player_mouse[0]->x, -300);
    EXPECT_EQ(g->player_mouse[0]->y, 1234);
    EXPECT_EQ(g->player_mouse[0]->buttons, 5);
    sorvik_destroy_game(g);
}
