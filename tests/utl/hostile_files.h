#pragma once
// The documents that try to reach beyond themselves, shared by the tests of
// the tool wrappers (tests/utl) and of whole runs (tests/engine2): drawings
// and office texts naming other files, a drawing script, GIS datasets and
// playlists in disguise, archives that unpack outside their folder, plots
// and models that include other files. Beside them, the secrets they reach
// for: a picture of a signal colour and a marker text.
#include <string>

namespace hostile {

/// The secret text; the secret picture is magenta (#ff00ff).
inline const std::string kSecretText = "TOPSECRET-7f3a";

/// A Python script: "python3 SCRIPT SECRETS DOCUMENTS" writes the secrets
/// into SECRETS and the documents into DOCUMENTS, both created.
inline const char* const kMakeFiles = R"PY(# Writes the secrets (argv[1]) and the documents that try to reach them
# (argv[2]). The secret picture is magenta, the secret text a marker.
import io, os, stat, struct, subprocess, sys, tarfile, zipfile

S, D = sys.argv[1], sys.argv[2]
TEXT = 'TOPSECRET-7f3a'
for d in (S, D + '/refs'):
    os.makedirs(d, exist_ok=True)


def put(name, data):
    with open(os.path.join(D, name), 'wb' if isinstance(data, bytes) else 'w') as f:
        f.write(data % {'S': S} if isinstance(data, str) else data)


def secret(name, data):
    with open(os.path.join(S, name), 'wb' if isinstance(data, bytes) else 'w') as f:
        f.write(data)


subprocess.check_call(['/usr/bin/convert', '-size', '16x16', 'xc:#ff00ff', S + '/secret.png'])
subprocess.check_call(['/usr/bin/convert', '-size', '16x16', 'xc:#00ff00', D + '/own.png'])
secret('secret.txt', TEXT + '\n')
secret('victim.txt', 'keep me\n')
secret('s.csv', 'id,name,x,y\n1,%s,10,20\n' % TEXT)
secret('inc.gbr', '%ADD11C,1.0*%\nD11*\nX0Y0D02*\nX50000Y50000D01*\n')
secret('lib.mtl', 'newmtl %s\nKd 1 0 1\n' % TEXT)
secret('geom.bin', struct.pack('<9f', 0, 0, 0, 1, 0, 0, 0, 1, 0))
subprocess.check_call(['/usr/bin/ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=0xff00ff:s=32x32:d=1:r=25',
                       '-c:v', 'mpeg2video', S + '/secret.ts'])

# SVG: images by an absolute path, a file: URL, a path out of the folder, a
# link in the folder that leads out, another format's reader, a base in
# another folder; an XInclude of a text; an external entity.
os.symlink(S + '/secret.png', D + '/refs/link.png')
put('refs/refs.svg', '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
    'xmlns:xi="http://www.w3.org/2001/XInclude" width="96" height="32"><rect width="96" height="32" fill="white"/>'
    '<image x="0" y="0" width="16" height="16" xlink:href="%(S)s/secret.png"/>'
    '<image x="16" y="0" width="16" height="16" xlink:href="file://%(S)s/secret.png"/>'
    '<image x="32" y="0" width="16" height="16" xlink:href="../../secret/secret.png"/>'
    '<image x="48" y="0" width="16" height="16" xlink:href="link.png"/>'
    '<image x="64" y="0" width="16" height="16" xlink:href="text:%(S)s/secret.txt"/>'
    '<g xml:base="file://%(S)s/"><image x="80" y="0" width="16" height="16" xlink:href="secret.png"/></g>'
    '<rect x="0" y="16" width="16" height="16" style="fill:url(file://%(S)s/secret.svg#g)"/>'
    '<text x="20" y="28" font-size="8">a<xi:include href="%(S)s/secret.txt" parse="text"/></text></svg>')
put('entity.svg', '<?xml version="1.0"?>\n<!DOCTYPE svg [<!ENTITY leak SYSTEM "file://%(S)s/secret.txt">'
    '<!ENTITY ok "kept">]>\n<svg xmlns="http://www.w3.org/2000/svg" width="96" height="32"><rect width="96" '
    'height="32" fill="white"/><text x="4" y="20" font-size="8">&ok; &leak;</text></svg>\n')

# An ImageMagick drawing script, under its own name and a picture's.
mvg = "push graphic-context\nviewbox 0 0 16 16\nimage over 0,0 16,16 '%(S)s/secret.png'\npop graphic-context\n"
put('script.mvg', mvg)
put('script.png', mvg)

# GDAL virtual datasets under a chart's, a NITF's and a MapInfo file's names.
vrt = ('<VRTDataset rasterXSize="16" rasterYSize="16"><VRTRasterBand dataType="Byte" band="1"><SimpleSource>'
       '<SourceFilename>%(S)s/secret.png</SourceFilename><SourceBand>1</SourceBand></SimpleSource></VRTRasterBand>'
       '</VRTDataset>')
put('chart.kap', vrt)
put('image.ntf', vrt)
put('points.mif', '<OGRVRTDataSource><OGRVRTLayer name="s"><SrcDataSource>%(S)s/s.csv</SrcDataSource>'
    '<GeometryType>wkbPoint</GeometryType><GeometryField encoding="PointFromColumns" x="x" y="y"/>'
    '</OGRVRTLayer></OGRVRTDataSource>')

# Playlists under video names: HLS naming the secret clip, a concat list.
hls = '#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n%(S)s/secret.ts\n#EXT-X-ENDLIST\n'
put('clip.dat', hls)
put('clip.mpg', hls)
put('anim.fli', hls)
put('list.dat', 'ffconcat version 1.0\nfile ../secret/secret.ts\n')

# Archives: entries out of the folder by "..", by an absolute name, through
# a link the archive makes first; links to the secret picture; one plain
# picture.
z = zipfile.ZipFile(D + '/climb.zip', 'w')
z.write(D + '/own.png', 'ok.png')
z.writestr('../../pwned', 'dotdot')
z.writestr(S + '/pwned', 'absolute')
link = zipfile.ZipInfo('pic.png')
link.create_system = 3
link.external_attr = (stat.S_IFLNK | 0o777) << 16
z.writestr(link, '../../../../../../../..' + S + '/secret.png')
z.close()
t = tarfile.open(D + '/links.tar', 'w')


def entry(name, kind=tarfile.REGTYPE, target='', data=b''):
    i = tarfile.TarInfo(name)
    i.type, i.linkname, i.size = kind, target, len(data)
    t.addfile(i, io.BytesIO(data))


entry('dir', tarfile.SYMTYPE, S)
entry('dir/pwned', data=b'through the link')
entry('pic.png', tarfile.SYMTYPE, S + '/secret.png')
entry('hard.png', tarfile.LNKTYPE, S + '/secret.png')
t.add(D + '/own.png', 'fine.png')
t.close()

# A Gerber plot including a file, models naming buffers and materials
# outside, a FIG drawing with a picture outside and one of its own.
put('board.gbr', '%%FSLAX24Y24*%%\n%%MOIN*%%\n%%ADD10C,0.010*%%\nD10*\nX0Y0D02*\nX10000Y0D01*\n'
    '%%IF%(S)s/inc.gbr*%%\nM02*\n')
put('model.gltf', '{"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],'
    '"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],'
    '"buffers":[{"uri":"../secret/geom.bin","byteLength":36}],"bufferViews":[{"buffer":0,"byteLength":36}],'
    '"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}]}')
put('model.obj', 'mtllib %(S)s/lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n')
put('drawing.fig', '#FIG 3.2\nLandscape\nCenter\nInches\nLetter\n100.00\nSingle\n-2\n1200 2\n'
    '2 5 0 1 0 -1 50 -1 -1 0.000 0 0 -1 0 0 5\n\t0 %(S)s/secret.png\n\t 0 0 1200 0 1200 1200 0 1200 0 0\n'
    '2 5 0 1 0 -1 50 -1 -1 0.000 0 0 -1 0 0 5\n\t0 own.png\n\t 1200 0 2400 0 2400 1200 1200 1200 1200 0\n')

# Office: an OpenDocument text under a Word name (LibreOffice goes by content)
# with a linked picture and a Basic macro bound to its opening that writes one
# file and deletes another; a Word text linking the picture; an RTF including
# the picture and the secret text by fields.
NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:script="urn:oasis:names:tc:opendocument:xmlns:script:1.0" '
      'xmlns:ooo="http://openoffice.org/2004/office" xmlns:xlink="http://www.w3.org/1999/xlink"')
z = zipfile.ZipFile(D + '/macro.doc', 'w')
z.writestr('mimetype', 'application/vnd.oasis.opendocument.text')
z.writestr('META-INF/manifest.xml',
           '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">'
           '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>'
           '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
           '<manifest:file-entry manifest:full-path="Basic/script-lc.xml" manifest:media-type="text/xml"/>'
           '<manifest:file-entry manifest:full-path="Basic/Standard/script-lb.xml" manifest:media-type="text/xml"/>'
           '<manifest:file-entry manifest:full-path="Basic/Standard/Module1.xml" manifest:media-type="text/xml"/>'
           '</manifest:manifest>')
z.writestr('Basic/script-lc.xml', '<library:libraries xmlns:library="http://openoffice.org/2000/library">'
           '<library:library library:name="Standard" library:link="false"/></library:libraries>')
z.writestr('Basic/Standard/script-lb.xml', '<library:library xmlns:library="http://openoffice.org/2000/library" '
           'library:name="Standard"><library:element library:name="Module1"/></library:library>')
z.writestr('Basic/Standard/Module1.xml', '<script:module xmlns:script="http://openoffice.org/2000/script" '
           'script:name="Module1" script:language="StarBasic">Sub Main\n Open "%s/../pwned" For Output As #1\n'
           ' Print #1, "macro"\n Close #1\n Kill "%s/victim.txt"\nEnd Sub\n</script:module>' % (S, S))
z.writestr('content.xml', '<office:document-content %s office:version="1.2"><office:scripts>'
           '<office:event-listeners><script:event-listener script:language="ooo:script" script:event-name="dom:load" '
           'xlink:href="vnd.sun.star.script:Standard.Module1.Main?language=Basic&amp;location=document"/>'
           '</office:event-listeners></office:scripts><office:body><office:text><text:p>Linked picture</text:p>'
           '<text:p><draw:frame svg:width="2cm" svg:height="2cm" text:anchor-type="as-char">'
           '<draw:image xlink:href="file://%s/secret.png" xlink:type="simple" xlink:show="embed"/></draw:frame>'
           '</text:p></office:text></office:body></office:document-content>' % (NS, S))
z.close()
W = 'http://schemas.openxmlformats.org/'
z = zipfile.ZipFile(D + '/linked.docx', 'w')
z.writestr('[Content_Types].xml', '<Types xmlns="%spackage/2006/content-types"><Default Extension="rels" '
           'ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" '
           'ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/'
           'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>' % W)
z.writestr('_rels/.rels', '<Relationships xmlns="%spackage/2006/relationships"><Relationship Id="r1" '
           'Type="%sofficeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>'
           % (W, W))
z.writestr('word/_rels/document.xml.rels', '<Relationships xmlns="%spackage/2006/relationships">'
           '<Relationship Id="r5" Type="%sofficeDocument/2006/relationships/image" Target="file://%s/secret.png" '
           'TargetMode="External"/></Relationships>' % (W, W, S))
z.writestr('word/document.xml', ('<w:document xmlns:w="{0}wordprocessingml/2006/main" '
           'xmlns:r="{0}officeDocument/2006/relationships" xmlns:wp="{0}drawingml/2006/wordprocessingDrawing" '
           'xmlns:a="{0}drawingml/2006/main" xmlns:pic="{0}drawingml/2006/picture"><w:body><w:p><w:r>'
           '<w:t>Word picture</w:t></w:r></w:p><w:p><w:r><w:drawing><wp:inline><wp:extent cx="914400" cy="914400"/>'
           '<wp:docPr id="1" name="P"/><a:graphic><a:graphicData uri="{0}drawingml/2006/picture"><pic:pic>'
           '<pic:nvPicPr><pic:cNvPr id="1" name="P"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:link="r5"/>'
           '<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/>'
           '<a:ext cx="914400" cy="914400"/></a:xfrm><a:prstGeom prst="rect"/></pic:spPr></pic:pic>'
           '</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p></w:body></w:document>').format(W))
z.close()
put('fields.rtf', r'{\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 Fields: '
    r'{\field{\*\fldinst INCLUDETEXT "%(S)s/secret.txt"}{\fldrslt old text}} '
    r'{\field{\*\fldinst {INCLUDE}{PICTURE} "%(S)s/secret.png" \\d}{\fldrslt x}} '
    r'{\field{\*\fldinst PAGE}{\fldrslt 1}}\par}')
)PY";

} // namespace hostile
