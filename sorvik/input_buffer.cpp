#include "sorvik/input_buffer.h"

#include <stdlib.h>
#include <string.h>

#include "sorvik/constants.h"

SORVIK_INPUT_BUFFER *sorvik_create_input_buffer(int frame_size, int max_frames)
{
    if (frame_size < 0 || frame_size > SORVIK_MAX_FRAME_SIZE || max_frames < 1 || max_frames > 65536) {
        return NULL;
    }
    SORVIK_INPUT_BUFFER *ib = (SORVIK_INPUT_BUFFER *)calloc(1, sizeof(SORVIK_INPUT_BUFFER));
    if (!ib) {
        return NULL;
    }
    // At least one byte so that a frame of no players still has storage.
    size_t bytes = (size_t)frame_size * (size_t)max_frames;
    ib->data = (unsigned char *)calloc(bytes > 0 ? bytes : 1, 1);
    if (!ib->data) {
        free(ib);
        return NULL;
    }
    ib->frame_size = frame_size;
    ib->max_frames = max_frames;
    return ib;
}

void sorvik_destroy_input_buffer(SORVIK_INPUT_BUFFER *ib)
{
    if (ib) {
        free(ib->data);
        free(ib);
    }
}

static int input_buffer_advance(const SORVIK_INPUT_BUFFER *ib, int pos)
{
    pos += ib->frame_size;
    if (pos >= ib->frame_size * ib->max_frames) {
        pos = 0;
    }
    return pos;
}

int sorvik_write_input_buffer_frame(SORVIK_INPUT_BUFFER *ib, const void *src)
{
    if (ib->frames >= ib->max_frames || ib->gap) {
        return 0;
    }
    ib->last_write_pos = ib->write_pos;
    if (ib->frame_size > 0) {
        memmove(ib->data + ib->write_pos, src, ib->frame_size);
    }
    ib->write_pos = input_buffer_advance(ib, ib->write_pos);
    ib->frames_written++;
    ib->frames++;
    return 1;
}

int sorvik_keep_input_buffer_frame(SORVIK_INPUT_BUFFER *ib, const void *src)
{
    if (sorvik_write_input_buffer_frame(ib, src)) {
        return 1;
    }
    ib->gap = 1;
    return 0;
}

int sorvik_read_input_buffer_frame(SORVIK_INPUT_BUFFER *ib, void *dst)
{
    if (ib->frames <= 0) {
        return 0;
    }
    if (ib->frame_size > 0) {
        memcpy(dst, ib->data + ib->read_pos, ib->frame_size);
    }
    ib->read_pos = input_buffer_advance(ib, ib->read_pos);
    ib->frames_read++;
    ib->frames--;
    return 1;
}

int sorvik_duplicate_input_buffer_frame(SORVIK_INPUT_BUFFER *ib)
{
    unsigned char frame[SORVIK_MAX_FRAME_SIZE];
    if (ib->frames_written > 0) {
        memcpy(frame, ib->data + ib->last_write_pos, ib->frame_size);
    } else {
        memset(frame, 0, ib->frame_size);
    }
    return sorvik_write_input_buffer_frame(ib, frame);
}

void sorvik_reset_input_buffer(SORVIK_INPUT_BUFFER *ib)
{
    ib->read_pos = 0;
    ib->write_pos = 0;
    ib->last_write_pos = 0;
    ib->frames = 0;
    ib->frames_written = 0;
    ib->frames_read = 0;
    ib->gap = 0;
}

int sorvik_get_input_buffer_frames(SORVIK_INPUT_BUFFER *ib) { return ib ? ib->frames : 0; }
