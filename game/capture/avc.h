// game/capture/avc.h: a replay captured to a video file through an external
// encoder.
#pragma once

#include "kvf/kvf.h"

typedef bool (*AVC_STEP_PROC)(void *data);
typedef void (*AVC_RENDER_PROC)(void *data);

bool avc_start_capture(ALLEGRO_DISPLAY *display, const char *output_name, AVC_STEP_PROC init, AVC_STEP_PROC logic,
                       AVC_RENDER_PROC render, int fps, int reserved, void *data);
void avc_audio_mixer_silence_callback(void *buffer, unsigned int samples, void *data);
void avc_audio_mixer_callback(void *buffer, unsigned int samples, void *data);
bool avc_encode_video(const char *output_name, int fps);
void avc_cleanup_temp_files(void);

#include <stdint.h>

#define AVC_PATH_SIZE        1024                // temporary directory and file paths
#define AVC_MAX_FINISH_STEPS (60L * 60 * 60 * 4) // steps an aborted capture plays to end its content

extern int avc_frame_counter;               // frames saved in the current capture
extern ALLEGRO_FILE *avc_audio_output_file; // raw sound file while the audio pass runs
extern char avc_encoder[AVC_PATH_SIZE];     // the encoder program, found on PATH by name ("ffmpeg")

// One mixed float sample as a signed 16-bit value: times 32768, truncated,
// clamped (NaN is silence).
int16_t avc_convert_sample(float v);
