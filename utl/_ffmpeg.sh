# Sourced by the wrappers that hand a user's file to ffmpeg (ffmpeg.exe,
# cmp_read.bin). A playlist in disguise (HLS, concat, DASH, IMF ...) would
# have ffmpeg read any file or address it names: the input is read through
# the file protocol only ("file:" keeps a colon in its name a colon) and by
# one of the plain video demuxers below, never by a playlist's.
FFMPEG_DEMUXERS=mpeg,mpegts,mpegvideo,m4v,h261,h263,h264,hevc,vc1,cavsvideo,avi,asf,mov,matroska,flv,flic,ogg,dv,mxf,nut,rm,yuv4mpegpipe,mjpeg
FFMPEG_SAFE="-protocol_whitelist file -format_whitelist $FFMPEG_DEMUXERS"
