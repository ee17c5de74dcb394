// Exported plays and print jobs: browser downloads and a print tab, recorded for tests.
import type { DevState } from '../state';
import { command, T, text, type Domain } from '../table';
import { decode64, download } from './bytes';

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
          throw `invalid args \`kind\` for command \`save_export\`: unknown variant \`${kind}\`, expected one of \`pdf\`, \`docx\`, \`odt\``;
        }
        download(text(a.suggestedName), decode64(text(a.base64)) as BlobPart, MEDIA[kind]!);
        records.exported.push(text(a.suggestedName));
        return `${text(a.suggestedName)} (browser download)`;
      }),
      print_export: command([['jobTitle', T], ['base64', T]], (a) => {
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
