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
