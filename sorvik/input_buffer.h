// Ring of fixed-size lock-step input frames not yet consumed.
#pragma once

struct SORVIK_INPUT_BUFFER {
    unsigned char *data; // frame_size x max_frames bytes
    int read_pos;        // byte offset of the next frame to read
    int write_pos;       // byte offset where the next frame is written
    int last_write_pos;  // byte offset of the most recently written frame
    int frames;          // frames written and not yet read
    int max_frames;      // capacity in frames
    int frame_size;      // bytes per frame
    int frames_written;  // frames written since creation or reset
    int frames_read;     // frames read since creation or reset
    int gap;             // a frame of the stream could not be kept: none after it is written
};

// NULL when an allocation fails or a size is out of range.
SORVIK_INPUT_BUFFER *sorvik_create_input_buffer(int frame_size, int max_frames);
void sorvik_destroy_input_buffer(SORVIK_INPUT_BUFFER *ib);
// Returns 0 and writes nothing when the ring is full or has a gap: an unread
// frame is never overwritten.
int sorvik_write_input_buffer_frame(SORVIK_INPUT_BUFFER *ib, const void *src);
// The same for a stream in which every frame counts (a client's frames from
// the server): a frame the full ring cannot keep leaves a gap, and from then
// on nothing is written, so the frames before the gap are read and then no
// more; a later frame never takes the lost one's place. 0 when not written.
int sorvik_keep_input_buffer_frame(SORVIK_INPUT_BUFFER *ib, const void *src);
// Returns 0 and leaves dst alone when no frame is waiting.
int sorvik_read_input_buffer_frame(SORVIK_INPUT_BUFFER *ib, void *dst);
// Writes the most recently written frame again (all zero before any write).
int sorvik_duplicate_input_buffer_frame(SORVIK_INPUT_BUFFER *ib);
// Drops every unread frame and a gap.
void sorvik_reset_input_buffer(SORVIK_INPUT_BUFFER *ib);
int sorvik_get_input_buffer_frames(SORVIK_INPUT_BUFFER *ib);
