// The designer where the shell shows it, and Settings › Formats as the Settings sheet mounts it.
import { openSettings } from '../../ui/focus/openers';
import { FormatDesigner, type DesignerPlay } from './designer/FormatDesigner';
import { openFormatDesigner, useFormatDesignerRequest, type DesignerRequest } from './designer/open';
import { useFormatDeps } from './format-deps';
import { FormatsSlot } from './FormatsSlot';

/** The shell's one designer; `play` when a play's script is open. */
export function FormatDesignerHost({ play }: { play: DesignerPlay | null }) {
  const { request, close } = useFormatDesignerRequest();
  const deps = useFormatDeps();
  if (!request) return null;
  return (
    <FormatDesigner
      request={request}
      deps={deps.designer}
      play={play}
      onClose={() => {
        close();
        if (request.returnTo === 'settings') openSettings('formats');
      }}
    />
  );
}

/** The Formats section; a designer request closes Settings first (`closeSettings`). */
export function FormatsSettingsSection(props: { plays: readonly { title: string; format?: string | null }[]; canReveal: boolean; closeSettings: () => void }) {
  const { plays, canReveal, closeSettings } = props;
  const deps = useFormatDeps();
  const onOpenDesigner = (request: DesignerRequest) => {
    closeSettings();
    openFormatDesigner(request);
  };
  return <FormatsSlot deps={deps.formats} canReveal={canReveal} plays={plays} onOpenDesigner={onOpenDesigner} />;
}
