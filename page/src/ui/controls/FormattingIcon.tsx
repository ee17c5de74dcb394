// Bold, italic and underline: the host's own glyph images when it has them, else ours.
import { useEffect, useState } from 'react';
import { useKit, type FormattingSymbols } from '../kit-context';

export type FormattingName = 'bold' | 'italic' | 'underline';

const GLYPHS: Record<FormattingName, string> = {
  bold: 'M6 4h5a3 3 0 0 1 0 6H6Zm0 6h6a3 3 0 0 1 0 6H6Z',
  italic: 'M9 4h6M5 16h6M12 4 8 16',
  underline: 'M6 3v6a4 4 0 0 0 8 0V3M5 17h10',
};

export function FormattingIcon({ name, size = 16 }: { name: FormattingName; size?: number }) {
  const { formattingSymbols } = useKit();
  const [symbols, setSymbols] = useState<FormattingSymbols>({});
  useEffect(() => {
    let live = true;
    formattingSymbols().then((map) => live && setSymbols(map), () => undefined);
    return () => {
      live = false;
    };
  }, [formattingSymbols]);
  const image = Object.hasOwn(symbols, name) ? symbols[name] : undefined;
  if (typeof image === 'string' && image !== '') {
    // A mask, so the image takes the current text colour.
    const mask = `url(${JSON.stringify(image)}) center / contain no-repeat`;
    return <span className="fmt-icon" data-source="host" aria-hidden="true" style={{ width: size, height: size, mask, WebkitMask: mask }} />;
  }
  return (
    <svg className="fmt-icon" data-source="own" width={size} height={size} viewBox="0 0 20 20" fill="none" stroke="currentColor" strokeWidth={1.6} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
      <path d={GLYPHS[name]} />
    </svg>
  );
}
