// Exported plays and print jobs: browser downloads and a print tab, recorded for tests.
import type { DevState } from '../state';
import { command, T, text, type Domain } from '../table';
import { decode64, download } from './bytes';

// The host's limit: the Base64 length of exactly 256 MiB.
const MAX_EXPORT_BASE64 = 357_913_944;
const TOO_LARGE = 'the export is too large (maximum 256 MB)';

const MEDIA: Record<string, string> = {
  pdf: 'application/pdf',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  odt: 'application/vnd.oasis.opendocument.text',
};

export function exportCommands(s: DevState): Domain {
  const { records } = s;
  return {
    commands: {
      save_export: command([['suggestedName', T], ['base64', T], ['kind', T]], (a) => {
        const kind = text(a.kind);
        if (!Object.prototype.hasOwnProperty.call(MEDIA, kind)) {
          throw `cannot export a ${kind} file`;
        }
        if (text(a.base64).length > MAX_EXPORT_BASE64) throw TOO_LARGE;
        // As the native dialog, only the last name is proposed; the folders before it say where to look.
        const name = text(a.suggestedName).split('/').pop() ?? '';
        download(name, decode64(text(a.base64)) as BlobPart, MEDIA[kind]!);
        records.exported.push(name);
        return `${name} (browser download)`;
      }),
      print_export: command([['jobTitle', T], ['base64', T]], (a) => {
        if (text(a.base64).length > MAX_EXPORT_BASE64) throw TOO_LARGE;
        if (typeof window !== 'undefined' && typeof URL.createObjectURL === 'function') {
          const url = URL.createObjectURL(new Blob([decode64(text(a.base64)) as BlobPart], { type: 'application/pdf' }));
          window.open(url, '_blank', 'noopener');
        }
        records.printed.push(`${text(a.jobTitle)}.pdf`);
        return null;
      }),
    },
    hooks: {
      mockExported: () => [...records.exported],
      mockPrinted: () => [...records.printed],
    },
  };
}
