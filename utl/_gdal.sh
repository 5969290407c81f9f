# Sourced by the GDAL wrappers (kap_read.bin, ntf/ntf_read.bin, ogr/ogr2ogr.exe,
# ink/data2/dgn2dwg.bin). A user's file may be a GDAL "virtual" dataset in
# disguise (a VRT under a .kap or .geojson name) whose sources are any other
# file, a /vsicurl/ address or a program: GDAL picks its reader by content.
# The raster readers are therefore named with -if; for ogr2ogr, which has no
# -if in GDAL 3.6, the drivers that read other datasets, addresses or
# databases, or start programs, are not loaded (GDAL_SKIP). No network is
# reached: every HTTP request goes to a proxy that refuses it. Nothing is
# written beside the source (no .aux.xml), no VRT runs Python, and no file
# named by the data is read from standard input.
GDAL_SKIP='VRT OGR_VRT DERIVED GMLAS WFS OAPIF CSW OGCAPI HTTP WMS WMTS WCS Elasticsearch Carto AmigoCloud NGW'
GDAL_SKIP="$GDAL_SKIP PLSCENES PLMOSAIC EEDA EEDAI DAAS STACIT STACTA KMLSUPEROVERLAY GPSBabel OGR_OGDI ODBC PGeo"
GDAL_SKIP="$GDAL_SKIP MSSQLSpatial PostgreSQL PostGISRaster MySQL VFK"
GDAL_HTTP_PROXY=127.0.0.1:9
GDAL_HTTPS_PROXY=127.0.0.1:9
GDAL_HTTP_TIMEOUT=2
GDAL_HTTP_MAX_RETRY=0
GDAL_PAM_ENABLED=NO
GDAL_VRT_ENABLE_PYTHON=NO
CPL_ALLOW_VSISTDIN=NO
export GDAL_SKIP GDAL_HTTP_PROXY GDAL_HTTPS_PROXY GDAL_HTTP_TIMEOUT GDAL_HTTP_MAX_RETRY GDAL_PAM_ENABLED \
  GDAL_VRT_ENABLE_PYTHON CPL_ALLOW_VSISTDIN
unset no_proxy NO_PROXY
