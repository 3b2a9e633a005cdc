// The page's text in English and Japanese: the same keys in both, a string or a function making
// one from its argument. The browser test checks that neither language lacks any of them.
export const TEXT = {
  en: {
    title: 'veldrix — BMP and PNG to MAG, in your browser',
    intro: 'Drop pictures (BMP or PNG) anywhere on this page, or choose them with the button. ' +
        'Each is converted by veldrix itself, compiled to WebAssembly, into the MAG file that ' +
        'the command-line program writes with the same options, byte for byte; a picture of ' +
        'more colours than the MAG file holds is reduced. Other pictures your browser shows ' +
        '(GIF, JPEG, WebP…) are decoded by it and converted as a 24-bit bitmap. MAG files ' +
        'dropped or chosen here are shown and can be saved as PNG.',
    privacy: 'Nothing leaves your machine: this page loads only its own files, and every ' +
        'picture is converted here, in your browser.',
    choose: 'Choose files',
    artist: 'Artist (the user name in the MAG header; USER)',
    colours: 'Colours (--colours)',
    colours16: '16 colours',
    colours256: '256 colours',
    dither: 'Dithering, for more colours (--dither)',
    ditherDiffusion: 'Error diffusion',
    ditherOrdered: 'Ordered (Bayer matrix)',
    ditherNone: 'None',
    line200: '200-line picture (--200-line)',
    dropHint: 'Or drop files anywhere on the page. Many at once are fine.',
    dropHere: 'Drop the files to convert them',
    downloadAll: 'Download all MAG files (zip)',
    working: 'Converting…',
    decoding: 'Decoding…',
    bitmap: 'Bitmap',
    png: 'PNG image',
    picture: 'The picture, as your browser shows it',
    magDecoded: 'MAG, decoded back',
    palette: (n) => `The MAG file's palette: ${n} colours`,
    decoded: ({ format, name, width, height } = {}) => `Your browser decoded this ${format} ` +
        `picture (${width} × ${height} pixels) and gave it to the program as ${name}, a 24-bit ` +
        'bitmap with any transparent parts laid over black; the program converts it as any ' +
        'bitmap, reducing its colours when it has more than the MAG file holds.',
    mag: 'MAG',
    zoom: 'Zoom',
    download: (name) => `Download ${name}`,
    downloadPng: (name) => `Download ${name}`,
    took: (ms) => `Converted in ${ms.toFixed(0)} ms.`,
    status: (n) => `The program ended with status ${n}.`,
    noPreview: 'Your browser cannot show this bitmap itself.',
    notMag: (error) => `Not a MAG file that can be read: ${error}`,
    stopped: (error) => (error ? `The converter stopped: ${error}`
                               : 'The converter could not be started in this browser.'),
    done: (name) => `${name}: done.`,
    reasons: {
      empty: 'Skipped: the file is empty.',
      short: 'Skipped: not a BMP file (it is shorter than a bitmap header).',
      notBitmap: 'Skipped: not a BMP file.',
      colours: 'Skipped: a depth that is not read, or more colours than asked for in a picture ' +
          'too large to reduce.',
      compressed: 'Skipped: a compression the program does not read (it reads RLE4 and RLE8 ' +
          'stored bottom-up, and bit fields).',
      width: 'Skipped: the width is out of range (1 to 32760 pixels).',
      height: 'Skipped: the height is out of range (1 to 32767 rows).',
      notPng: 'Skipped: not a PNG file.',
      damaged: 'Skipped: the PNG file is damaged or cut short.',
      tooLarge: 'Skipped: an interlaced PNG image too large to hold in memory.',
      name: 'Skipped: the file name gives no name the program can open.',
      other: 'Skipped: the program did not convert this file.',
    },
    failures: {
      start: 'Could not be handled: the converter could not be started in this browser.',
      memory: 'Could not be handled: the converter ran out of memory (the picture may be too ' +
          'large for this browser).',
      unreadable: 'Could not be handled: the browser could not read the file.',
      internal: 'Could not be handled: the converter met an error of its own. Reloading the page ' +
          'may help.',
    },
  },
  ja: {
    title: 'veldrix — BMP と PNG を MAG に、ブラウザで',
    intro: '画像（BMP または PNG）をこのページのどこかにドロップするか、ボタンで選んでください。' +
        'WebAssembly にした veldrix そのものが、同じオプションのコマンドライン版と1バイトも違わない ' +
        'MAG ファイルに変換します。MAG ファイルに入るより色の多い画像は減色します。ブラウザが' +
        '表示できるほかの画像（GIF、JPEG、WebP など）は、ブラウザが復号して24ビットのビットマップ' +
        'として変換します。MAG ファイルはドロップするか選ぶと表示し、PNG で保存できます。',
    privacy: 'このページは自分のファイルしか読み込まず、画像はすべてこのブラウザの中で変換します。' +
        '何もこのマシンの外へは出ません。',
    choose: 'ファイルを選ぶ',
    artist: '作者名（MAG ヘッダーのユーザー名、USER）',
    colours: '色数（--colours）',
    colours16: '16色',
    colours256: '256色',
    dither: '色が多いときのディザリング（--dither）',
    ditherDiffusion: '誤差拡散',
    ditherOrdered: '組織的ディザ（ベイヤー行列）',
    ditherNone: 'なし',
    line200: '200ライン画像（--200-line）',
    dropHint: 'ページのどこにドロップしても構いません。複数まとめても大丈夫です。',
    dropHere: 'ドロップすると変換します',
    downloadAll: 'MAG ファイルをまとめてダウンロード（zip）',
    working: '変換中…',
    decoding: '復号中…',
    bitmap: 'ビットマップ',
    png: 'PNG 画像',
    picture: 'ブラウザが表示した元の画像',
    magDecoded: 'MAG（復号したもの）',
    palette: (n) => `MAG ファイルのパレット: ${n}色`,
    decoded: ({ format, name, width, height } = {}) => `ブラウザがこの ${format} 画像` +
        `（${width} × ${height} ピクセル）を復号し、24ビットのビットマップ ${name} として` +
        'プログラムに渡しました（透明な部分は黒の上に重ねています）。プログラムはほかのビットマップと' +
        '同じく変換し、MAG ファイルに入るより色が多ければ減色します。',
    mag: 'MAG',
    zoom: '拡大',
    download: (name) => `${name} をダウンロード`,
    downloadPng: (name) => `${name} をダウンロード`,
    took: (ms) => `${ms.toFixed(0)} ミリ秒で変換しました。`,
    status: (n) => `プログラムは終了コード ${n} で終わりました。`,
    noPreview: 'このブラウザではこのビットマップを表示できません。',
    notMag: (error) => `読めない MAG ファイルです: ${error}`,
    stopped: (error) => (error ? `変換プログラムが止まりました: ${error}`
                               : 'このブラウザでは変換プログラムを起動できませんでした。'),
    done: (name) => `${name}: 完了`,
    reasons: {
      empty: 'スキップ: ファイルが空です。',
      short: 'スキップ: BMP ファイルではありません（ビットマップのヘッダーより短い）。',
      notBitmap: 'スキップ: BMP ファイルではありません。',
      colours: 'スキップ: 読めないビット数か、減色するには大きすぎる、指定より色の多い画像です。',
      compressed: 'スキップ: プログラムが読まない圧縮形式です（読めるのはボトムアップの RLE4 と ' +
          'RLE8、およびビットフィールド）。',
      width: 'スキップ: 幅が範囲外です（1 から 32760 ピクセルまで）。',
      height: 'スキップ: 高さが範囲外です（1 から 32767 行まで）。',
      notPng: 'スキップ: PNG ファイルではありません。',
      damaged: 'スキップ: PNG ファイルが壊れているか、途中で切れています。',
      tooLarge: 'スキップ: メモリーに収まらないほど大きいインターレース PNG 画像です。',
      name: 'スキップ: ファイル名から、プログラムが開ける名前が作れません。',
      other: 'スキップ: プログラムはこのファイルを変換しませんでした。',
    },
    failures: {
      start: '処理できませんでした: このブラウザでは変換プログラムを起動できませんでした。',
      memory: '処理できませんでした: 変換プログラムのメモリーが足りません（このブラウザには画像が大き' +
          'すぎるのかもしれません）。',
      unreadable: '処理できませんでした: ブラウザがファイルを読めませんでした。',
      internal: '処理できませんでした: 変換プログラムの内部でエラーが起きました。ページを読み込み直すと' +
          '直るかもしれません。',
    },
  },
};
